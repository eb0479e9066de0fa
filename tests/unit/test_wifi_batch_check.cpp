// Wi-Fi for many cameras, the pure part: the dry run's refusals before and after each camera's
// reads, the update each camera would get (the planned values, its own settings exactly as read),
// and the report, which never shows a key.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/wifi_batch_fixtures.h"

namespace seekmark {
namespace {

using namespace wifi_test;

// ---------------------------------------------------------------------------------------------
// The check

TEST(WifiBatchCheck, EachRefusalWithItsReason) {
    // Cam is the plain wireless camera that most cases check. A refusal in those cases can only
    // come from the one field or read that the case changes.
    const ListedCamera cam = WirelessCamera(1, "10.77.0.21");
    ListedCamera wiredOnly = WirelessCamera(2, "10.77.0.22");
    // Clearing the wireless feature flag gives the refusal quoted as "Ethernet Only" in the cases
    // below.
    wiredOnly.device.WirelessFeature = 0;
    ListedCamera oldFirmware = WirelessCamera(3, "10.77.0.23");
    // memcpy overwrites exactly the first two bytes of the header version and adds no terminator.
    // This header is what the "Firmware not supported" case expects to be refused.
    std::memcpy(oldFirmware.device.HeaderVersion, "01", 2);
    // Camera 4 is listed at 10.77.0.60. A plan that puts camera 1 at that fixed address therefore
    // collides with it, and the detail names camera 4's MAC.
    const ListedCamera other = WirelessCamera(4, "10.77.0.60");

    // A plan entry set to wired-only interface mode is refused with the camera's own prompt to
    // choose Auto.
    WifiPlanEntry wiredMode = Entry(1);
    wiredMode.wiredOnly = true;
    WifiPlanEntry zeroGateway = Static(Entry(1), "10.77.0.121");
    // The zero gateway is set straight on the entry, so the check itself, not the plan parser,
    // must refuse it.
    zeroGateway.gateway = 0;
    WifiPlanEntry bssid = Entry(1);
    // This access point is absent from the survey that Reads(cam) returns, which lists only the
    // SSIDs quoted in the expected detail.
    bssid.bssid = "00:1D:7E:4A:21:99";
    WifiPlanEntry unsafeCipher = Entry(1);
    // '&' and '=' would split the update's query string, so the check must refuse this cipher and
    // send nothing.
    unsafeCipher.cipher = "AES&x=1";
    WifiCameraReads unauthorized = Reads(cam);
    // An Unauthorized outcome of the reads becomes the refusal "Password is incorrect".
    unauthorized.outcome = CameraGetOutcome::Unauthorized;
    WifiCameraReads failed = Reads(cam);
    failed.outcome = CameraGetOutcome::Failed;
    // failedRead names the read that failed, and the detail repeats it in parentheses after
    // "Connect fail".
    failed.failedRead = "the wireless settings";
    // The interface reads hold only a boot protocol line. No wireless MAC can be found, so the
    // camera is refused, because the WLAN test after the send looks each camera up by that MAC.
    WifiCameraReads noMac = Reads(cam, "Network.Interface.I1.Link.BootProto=dhcp\r\n");
    WifiPlanEntry longKeyCamera = Entry(1);
    // A 63-character key on the default entry must still come out Ready. By contrast, the
    // 7-character WPA key in the cases below is refused.
    longKeyCamera.key = std::string(63, 'k');

    // Each case gives the entry and listed camera, the reads the camera would answer, and the
    // expected status and exact detail. The detail is empty only for Ready.
    struct Case {
        const char* name;
        WifiPlanEntry entry;
        ListedCamera camera;
        WifiCameraReads reads;
        BatchStatus status;
        std::string detail;
    };
    // The first case plans MAC 9, which is not listed, so the plan check gives NotFound whatever
    // the reads say.
    const Case cases[] = {
        {"not listed", Entry(9), cam, Reads(cam), BatchStatus::NotFound, "camera not found"},
        {"ethernet only", Entry(2), wiredOnly, Reads(wiredOnly), BatchStatus::Refused,
         "no Wi-Fi: the camera reports \"Ethernet Only\""},
        {"firmware without wireless settings", Entry(3), oldFirmware, Reads(oldFirmware),
         BatchStatus::Refused, "no Wi-Fi: the camera reports \"Firmware not supported\""},
        {"interface mode wired", wiredMode, cam, Reads(cam), BatchStatus::Refused,
         "Please set the \"Interface Mode\" to \"Auto\" mode."},
        {"a gateway of 0.0.0.0", zeroGateway, cam, Reads(cam), BatchStatus::Refused,
         "The data is invalid! (gateway)"},
        {"an SSID no camera byte carries", Entry(1, "Caf\xE2\x82\xAC"), cam, Reads(cam),
         BatchStatus::Refused,
         "The SSID cannot be sent: it is not UTF-8 text or holds a character above U+00FF"},
        {"a WPA key of 7 characters", Entry(1, "Office", WifiSecurity::Wpa, "seven77"), cam,
         Reads(cam), BatchStatus::Refused, "WPA Key format error"},
        {"a WEP key of 10 characters, not hexadecimal",
         Entry(1, "Workshop", WifiSecurity::Wep, "012345678G"), cam, Reads(cam),
         BatchStatus::Refused, "WEP Key format error"},
        {"a password the camera refuses", Entry(1), cam, unauthorized, BatchStatus::Refused,
         "Password is incorrect"},
        {"a read that fails", Entry(1), cam, failed, BatchStatus::Refused,
         "Connect fail (the wireless settings)"},
        {"a network the survey does not list", Entry(1, "Neighbour"), cam, Reads(cam),
         BatchStatus::Refused,
         "does not see the network \"Neighbour\": its survey lists \"Office\", \"Office\", "
         "\"Workshop\", \"Guest\""},
        {"an access point the survey does not list", bssid, cam, Reads(cam), BatchStatus::Refused,
         "does not see the access point 00:1D:7E:4A:21:99 of \"Office\": its survey lists "
         "\"Office\", \"Office\", \"Workshop\", \"Guest\""},
        {"WEP planned for a WPA2 network", Entry(1, "Office", WifiSecurity::Wep, "0123456789"), cam,
         Reads(cam), BatchStatus::Refused,
         "the network \"Office\" is WPA2-PSK in its survey, not wep as planned"},
        {"none planned for a WEP network", Entry(1, "Workshop", WifiSecurity::None), cam,
         Reads(cam), BatchStatus::Refused,
         "the network \"Workshop\" is WEP in its survey, not none as planned"},
        {"no wireless MAC to find it by", Entry(1), cam, noMac, BatchStatus::Refused,
         "it reports no wireless MAC address, which the WLAN test looks for"},
        {"a cipher the request cannot carry", unsafeCipher, cam, Reads(cam), BatchStatus::Refused,
         "The cipher mode of the network \"Office\" holds characters that cannot be sent to the "
         "camera ('&', '='), so nothing was sent."},
        {"planned at another camera's address", Static(Entry(1), "10.77.0.60"), cam, Reads(cam),
         BatchStatus::Refused, "address 10.77.0.60 is in use by camera 02-53-4D-00-00-04"},
        {"ready", longKeyCamera, cam, Reads(cam), BatchStatus::Ready, ""},
    };
    // Every case runs both steps: the plan check and then the reads check on the same row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan holds one entry, so row 0 is that entry's row.
        const WifiPlan plan{{c.entry}};
        // `other` is listed beside each camera, so the address-in-use check has a second camera to
        // collide with.
        const std::vector<ListedCamera> listed = {c.camera, other};
        // at(0) throws instead of reading past the end if the check returned no row.
        WifiBatchRow row = CheckWifiPlan(plan, listed, kLogin).at(0);
        // This runs even for rows the plan check already refused. CheckWifiReads must leave such a
        // row's status and detail as they were.
        CheckWifiReads(row, c.entry, c.reads);
        // Streaming the detail shows the reason whenever the status differs.
        EXPECT_EQ(row.status, c.status) << row.detail;
        EXPECT_EQ(row.detail, c.detail);
        // Only a Ready row carries an update path. Every refusal must leave it empty, so nothing
        // can be sent for it.
        EXPECT_EQ(row.updatePath.empty(), c.status != BatchStatus::Ready);
    }
}

// Each case checks the whole update, item by item. The update carries the planned network, and the
// camera's own settings that the plan does not touch are sent back exactly as read.
TEST(WifiBatchCheck, TheUpdateHoldsThePlanAndTheCamerasOwnSettingsExactly) {
    const ListedCamera cam = WirelessCamera(1, "10.77.0.21");
    struct Case {
        const char* name;
        WifiPlanEntry entry;
        std::vector<std::string> items;
        std::string bssid; // the access point picked
    };
    // The planned BSSID is written in lower case, and the update must carry it in upper case. This
    // entry also fixes the address and the WPA method.
    WifiPlanEntry byBssid = Static(Entry(1), "10.77.0.121");
    byBssid.bssid = "00:1d:7e:4a:21:10";
    byBssid.wpaMethod = "WPA2PSK";
    // A five-character WEP key goes to key slot 2 with generation method ASCII. The camera's WPA
    // key goes back as read.
    WifiPlanEntry wep = Entry(1, "Workshop", WifiSecurity::Wep, "Shop!");
    wep.wepIndex = 2;
    // With no access point planned, the first case picks the strongest survey entry for Office,
    // 00:1D:7E:4A:21:12. The key's spaces and quotes arrive percent-encoded as %20 and %22.
    const Case cases[] = {
        {"WPA, DHCP: the strongest access point; the camera's WEP key 3 and WPA mode as read",
         Entry(1, "Office", WifiSecurity::Wpa, "a \"good\" key"),
         {"Network.Wireless.ESSID=Office", "Network.Wireless.BSSID=00:1D:7E:4A:21:12",
          "Network.Wireless.Mode=managed", "Network.Wireless.Channel=auto",
          "Network.Wireless.SecurityMode=wpa-psk", "Network.Wireless.W0.SecurityMode=TKIP",
          "Network.Wireless.W0.Method=WPA2PSK", "Network.Wireless.W0.SecurityMode=TKIP",
          "Network.Wireless.WEP.Authentication=shared", "Network.Wireless.WEP.ActiveKey=3",
          "Network.Wireless.WEP.Key3=0123456789abcdef0123456789ab",
          "Network.Wireless.WEP.GenerationMethod=manual",
          "Network.Wireless.W0.Key=a%20%22good%22%20key",
          "Network.Interface.I1.Link.BootProto=dhcp",
          "Network.Interface.I1.Manual.IPAddress=10.77.0.125",
          "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
          "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254",
          "Network.InterfaceSelectMode=auto"},
         "00:1D:7E:4A:21:12"},
        {"WPA, fixed address, the planned access point (any case) and method",
         byBssid,
         {"Network.Wireless.ESSID=Office", "Network.Wireless.BSSID=00:1D:7E:4A:21:10",
          "Network.Wireless.Mode=managed", "Network.Wireless.Channel=auto",
          "Network.Wireless.SecurityMode=wpa-psk", "Network.Wireless.W0.SecurityMode=TKIP",
          "Network.Wireless.W0.Method=WPA2PSK", "Network.Wireless.W0.SecurityMode=AES",
          "Network.Wireless.WEP.Authentication=shared", "Network.Wireless.WEP.ActiveKey=3",
          "Network.Wireless.WEP.Key3=0123456789abcdef0123456789ab",
          "Network.Wireless.WEP.GenerationMethod=manual", "Network.Wireless.W0.Key=office-key",
          "Network.Interface.I1.Link.BootProto=none",
          "Network.Interface.I1.Manual.IPAddress=10.77.0.121",
          "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
          "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254",
          "Network.InterfaceSelectMode=auto"},
         "00:1D:7E:4A:21:10"},
        {"WEP key 2, an ad-hoc network keeps the camera's channel; the WPA key as read",
         wep,
         {"Network.Wireless.ESSID=Workshop", "Network.Wireless.BSSID=C8:3A:35:10:7B:02",
          "Network.Wireless.Mode=ad-hoc", "Network.Wireless.Channel=3",
          "Network.Wireless.SecurityMode=wep", "Network.Wireless.W0.SecurityMode=TKIP",
          "Network.Wireless.WEP.Authentication=shared", "Network.Wireless.WEP.ActiveKey=2",
          "Network.Wireless.WEP.Key2=Shop!", "Network.Wireless.WEP.GenerationMethod=ASCII",
          "Network.Wireless.W0.Key=old%20wpa%20key", "Network.Interface.I1.Link.BootProto=dhcp",
          "Network.Interface.I1.Manual.IPAddress=10.77.0.125",
          "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
          "Network.Interface.I1.Manual.DefaultRouter=10.77.0.254",
          "Network.InterfaceSelectMode=auto"},
         "C8:3A:35:10:7B:02"},
    };
    // Every case uses the same camera and reads; only the plan entry differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WifiBatchRow row = Checked(c.entry, cam, Reads(cam));
        // ASSERT ends this case if the row is not Ready, since the items below mean nothing
        // without an update path.
        ASSERT_EQ(row.status, BatchStatus::Ready) << row.detail;
        // The update is one request to param.cgi with action=update, and the items follow the '&'.
        EXPECT_TRUE(row.updatePath.starts_with("/param.cgi?action=update&")) << row.updatePath;
        // The comparison is of an ordered vector. Item order counts, and so do repeats such as the
        // two W0.SecurityMode items.
        EXPECT_EQ(Items(row.updatePath), c.items);
        EXPECT_EQ(row.bssid, c.bssid);
        // What the camera reported, for the report.
        EXPECT_EQ(row.currentSsid, "Old Net");
        // These current values are the same in all three cases, so they come from the reads and
        // not from the plan.
        EXPECT_EQ(row.currentSecurity, "wep");
        EXPECT_EQ(row.currentInterfaceMode, "wired");
        EXPECT_EQ(row.wirelessMac, "02:53:4d:a0:00:01");
    }
}

// ---------------------------------------------------------------------------------------------
// The report

TEST(WifiBatchReport, RowsNeverShowKeysOrPasswordsAndKeepCameraTextInert) {
    const ListedCamera cam = WirelessCamera(1, "10.77.0.21");
    // Row 0 plans a fixed address and row 1 plans DHCP. Their status, title and detail are
    // overwritten below to stand for a finished batch.
    std::vector<WifiBatchRow> rows = {Checked(Static(Entry(1), "10.77.0.121"), cam, Reads(cam)),
                                      Checked(Entry(1), cam, Reads(cam))};
    rows[0].title = "Door\x1b[31m";
    rows[0].status = BatchStatus::Done;
    rows[0].wifiAddress = Ip("10.77.0.121");
    // A UTF-8 SSID inside a detail must pass through every format unchanged.
    rows[1].detail = "does not see the network \"Caf\xC3\xA9\"";
    rows[1].status = BatchStatus::Refused;

    const std::string csv = FormatWifiBatchCsv(rows);
    const std::string json = FormatWifiBatchJson(rows);
    const std::string lines = FormatWifiBatchLines(rows);
    // Each format is searched for the planned WPA key, the password string and the camera's WEP
    // key as read. None of them may appear.
    for (const std::string& report : {csv, json, lines}) {
        EXPECT_EQ(report.find("office-key"), std::string::npos) << report;
        EXPECT_EQ(report.find("sorel"), std::string::npos) << report;
        // Only a prefix of the WEP key is searched for, so even a partial echo of it fails.
        EXPECT_EQ(report.find("0123456789abcdef"), std::string::npos) << "the camera's WEP key";
        EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
        EXPECT_NE(report.find("Caf\xC3\xA9"), std::string::npos) << "UTF-8 kept: " << report;
    }
    // The CSV header fixes the column order, has no column for a key or password, and ends with
    // CRLF.
    EXPECT_TRUE(csv.starts_with("mac,line,title,wireless_mac,current_ssid,current_security,"
                                "current_interface_mode,ssid,bssid,security,mode,ip,mask,gateway,"
                                "interface_mode,wifi_ip,status,detail\r\n"));
    EXPECT_NE(csv.find("02-53-4D-00-00-01,2,Door?[31m,02:53:4d:a0:00:01,Old Net,wep,wired,Office,"
                       "00:1D:7E:4A:21:12,wpa,static,10.77.0.121,255.255.255.0,10.77.0.254,auto,"
                       "10.77.0.121,done,"),
              std::string::npos)
        << csv;
    EXPECT_NE(json.find("\"title\": \"Door\\u001b[31m\""), std::string::npos) << json;
    // The plain lines are tab-separated: MAC, title, SSID, planned address and status.
    EXPECT_NE(lines.find("02-53-4D-00-00-01\tDoor?[31m\tOffice\t10.77.0.121\tdone"),
              std::string::npos)
        << lines;
    // The summary counts rows by status: here one Done and one Refused.
    EXPECT_EQ(WifiBatchSummary(rows), "1 done, 1 refused");
}

} // namespace
} // namespace seekmark
