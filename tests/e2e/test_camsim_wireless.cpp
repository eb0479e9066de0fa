// The simulated camera's wireless side, as the program's wireless pages use it: the site survey
// in its 8-line and 6-line forms, the Network.Wireless and Network.Interface groups in both CGI
// dialects, and the wireless update after which the camera comes up on the wireless network, or,
// by its fault option, never does. Requests go from the host with the program's own request
// builders; what reached the camera is read from its journal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "camhttp/digest.h"
#include "camhttp/http_requests.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using testnet::Announcement;
using testnet::CameraOptions;
using testnet::JsonArray;
using testnet::JsonField;
using testnet::TestNet;

using CamsimWireless = testnet::NetworkTest;

// The survey query path; each camera in the first test is sent it once, so its journal holds
// exactly one entry whose action is get_ap_info.
const std::string kSurveyPath = "/cgi-bin/test.cgi?action=get_ap_info";

// Picks which of the program's request builders Get uses. A camera whose options set auth to
// "basic" answers a Digest request with 401, as the survey test checks.
enum class Scheme { Digest, Basic };

// Status line and body, split from one raw exchange; the body is empty when no blank line ends the
// head.
struct Reply {
    std::string status; // the status line
    std::string body;
};

// Builds one request for the user "admin" with the program's own builders, sends it from the host
// to port 80 of ip, and splits the raw answer. Digest draws a fresh client nonce on each call.
// When the builder gives nothing, nothing is sent and the status reads "request not built", which
// fails every status comparison in these tests.
Reply Get(const TestNet& net, const std::string& ip, const std::string& path,
          const std::string& password, Scheme scheme = Scheme::Digest) {
    const auto request = scheme == Scheme::Digest
                             ? BuildDigestRequest("admin", password, path, RandomClientNonce())
                             : BuildBasicRequest("admin", password, path);
    if (!request)
        return {"request not built", ""};
    const std::string text = net.TcpExchangeFromHost(ip, 80, *request);
    // The head ends at the first empty line; the body starts four bytes later, past "\r\n\r\n".
    const auto head_end = text.find("\r\n\r\n");
    // The status line runs up to the first CRLF; when there is none, substr with an npos length
    // keeps the whole text.
    return {text.substr(0, text.find("\r\n")),
            head_end == std::string::npos ? "" : text.substr(head_end + 4)};
}

// Compared whole, so the protocol version and reason phrase must match as well as the code.
const std::string kOk = "HTTP/1.1 200 OK";

// Splits on CRLF only; a lone "\n" stays inside its line. A trailing CRLF adds no empty last
// element: for "A\r\nB\r\n" start reaches 6, the body's size, after "B", so the result is
// {"A","B"}. A last line without CRLF is kept whole, because end - start with npos takes the rest.
// An empty body gives no lines.
std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        const auto end = body.find("\r\n", start);
        lines.push_back(body.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

// A missing key reads as "<absent>", so EXPECT_EQ reports the absence against the expected value
// instead of touching an empty optional.
std::string Field(const std::string& line, const char* key) {
    return JsonField(line, key).value_or("<absent>");
}

// Three cameras are checked: one giving 8 lines a network with two networks, one giving 6 lines
// under Basic, and one without the wireless option. The second network's empty last two fields
// must still come out as "WPAMETHOD:" and "CIPHERMODE:", and the comma in "Cafe, free" stays
// inside the SSID.
TEST_F(CamsimWireless, SiteSurveyInItsEightAndSixLineForms) {
    TestNet net;
    const int eight = net.AddCamera(
        CameraOptions()
            .Address("10.77.0.20/24")
            .Set("wireless", "yes")
            .Set("info_version", "5A")
            .Set("password", "s3cret")
            .Set("survey_network", "00:11:22:33:44:55|Home Net|Infra|6|WPA2-PSK|80|WPA2PSK|AES")
            .Set("survey_network", "66:77:88:99:AA:BB|Cafe, free|Ad-Hoc|11|NONE|35||"));
    // Its survey entry has six fields, matching survey_lines 6; info_version 4 and auth basic make
    // it the Basic, config-dialect camera of the second case.
    const int six =
        net.AddCamera(CameraOptions()
                          .Address("10.77.0.21/24")
                          .Set("wireless", "yes")
                          .Set("info_version", "4")
                          .Set("auth", "basic")
                          .Set("password", "s3cret")
                          .Set("survey_lines", "6")
                          .Set("survey_network", "0A:0B:0C:0D:0E:0F|Office|Infra|1|WEP|57"));
    // No wireless option: its survey answer is the 404 checked at the end.
    const int wired =
        net.AddCamera(CameraOptions().Address("10.77.0.22/24").Set("password", "s3cret"));
    for (int cam : {eight, six, wired})
        net.StartCamsim(cam);

    // What the reader of the survey drops from each line: the label and its colon.
    const std::vector<std::size_t> label_widths = {4, 5, 5, 8, 11, 7, 10, 11};
    // group is the number of lines a network takes; it picks each line's label width and divides
    // the line count into the number of networks.
    struct Case {
        const char* name;
        int camera;
        std::string ip;
        Scheme scheme;
        std::vector<std::string> lines;
        std::size_t group;
    };
    // The expected lines are the survey_network fields in order, each after its label; the
    // eight-line camera's two networks follow one another with no separator line.
    const std::vector<Case> cases = {
        {"8 lines a network, Digest",
         eight,
         "10.77.0.20",
         Scheme::Digest,
         {"MAC:00:11:22:33:44:55", "SSID:Home Net", "MODE:Infra", "CHANNEL:6",
          "ENCRYPTION:WPA2-PSK", "SIGNAL:80", "WPAMETHOD:WPA2PSK", "CIPHERMODE:AES",
          "MAC:66:77:88:99:AA:BB", "SSID:Cafe, free", "MODE:Ad-Hoc", "CHANNEL:11",
          "ENCRYPTION:NONE", "SIGNAL:35", "WPAMETHOD:", "CIPHERMODE:"},
         8},
        {"6 lines a network, Basic, config dialect camera",
         six,
         "10.77.0.21",
         Scheme::Basic,
         {"MAC:0A:0B:0C:0D:0E:0F", "SSID:Office", "MODE:Infra", "CHANNEL:1", "ENCRYPTION:WEP",
          "SIGNAL:57"},
         6},
    };
    // Each form is checked for its status, its exact lines, a final CRLF, whether WPAMETHOD
    // appears, the label widths and the camera's journal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = Get(net, c.ip, kSurveyPath, "s3cret", c.scheme);
        EXPECT_EQ(reply.status, kOk);
        const auto lines = Lines(reply.body);
        EXPECT_EQ(lines, c.lines);
        // A body shorter than two bytes compares "" and fails, as a body without the final CRLF
        // does.
        EXPECT_EQ(reply.body.size() >= 2 ? reply.body.substr(reply.body.size() - 2) : "", "\r\n");
        // The 6-line form is told from the 8-line one by "WPAMETHOD" appearing nowhere.
        EXPECT_EQ(reply.body.find("WPAMETHOD") != std::string::npos, c.group == 8);
        // find(':') + 1 is the width of the label with its colon. "MAC:00:11:..." gives 3 + 1 = 4,
        // because the MAC's own colons come after the label's; "SIGNAL:80" gives 6 + 1 = 7,
        // label_widths[5]. With group 6, i % 6 never reaches the last two widths.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find(':') + 1, label_widths[i % c.group]) << lines[i];

        // Each camera is asked for the survey once in this loop, so exactly one matching journal
        // line is expected.
        const auto journalled = net.WaitForJournal(c.camera, "\"action\":\"get_ap_info\"", 1);
        ASSERT_EQ(journalled.size(), 1u);
        // Worked out from the lines: 16 / 8 = 2 networks for the first camera, 6 / 6 = 1 for the
        // second.
        EXPECT_EQ(Field(journalled[0], "networks"), std::to_string(lines.size() / c.group));
        EXPECT_EQ(Field(journalled[0], "survey_lines"), std::to_string(c.group));
    }

    // Like every CGI request, the survey needs the credentials; a camera without the wireless
    // feature has no survey.
    EXPECT_EQ(Get(net, "10.77.0.20", kSurveyPath, "wrong").status, "HTTP/1.1 401 Unauthorized");
    // Right password, wrong scheme: the Basic-only camera refuses it.
    EXPECT_EQ(Get(net, "10.77.0.21", kSurveyPath, "s3cret", Scheme::Digest).status,
              "HTTP/1.1 401 Unauthorized")
        << "a Basic-only camera refuses Digest";
    // The wired camera answers 404, not 401, to the survey.
    EXPECT_EQ(Get(net, "10.77.0.22", kSurveyPath, "s3cret").status, "HTTP/1.1 404 Not Found");
}

TEST_F(CamsimWireless, SettingsGroupsInBothDialects) {
    TestNet net;
    // Every setting seeded through param. options is listed back as given, while wireless_mac
    // comes back upper-cased, "02:53:4D:A0:00:25".
    const int configured =
        net.AddCamera(CameraOptions()
                          .Address("10.77.0.25/24")
                          .Set("wireless", "yes")
                          .Set("info_version", "5A")
                          .Set("password", "s3cret")
                          .Set("wireless_mac", "02:53:4d:a0:00:25")
                          .Set("param.Network.Wireless.ESSID", "Home Net")
                          .Set("param.Network.Wireless.BSSID", "00:11:22:33:44:55")
                          .Set("param.Network.Wireless.Mode", "ad-hoc")
                          .Set("param.Network.Wireless.Channel", "6")
                          .Set("param.Network.Wireless.SecurityMode", "wep")
                          .Set("param.Network.Wireless.WEP.ActiveKey", "3")
                          .Set("param.Network.Wireless.WEP.Key3", "0123456789")
                          .Set("param.Network.Interface.I1.Link.BootProto", "none")
                          .Set("param.Network.Interface.I1.Manual.IPAddress", "10.77.0.125")
                          .Set("param.Network.InterfaceSelectMode", "auto"));
    // Seeds nothing, so its listing shows defaults: dhcp, its own wired address, select mode
    // "wired", and a MAC derived from .Mac(), whose fourth byte 0x10 becomes 0x90.
    const int defaults = net.AddCamera(CameraOptions()
                                           .Address("10.77.0.26/24")
                                           .Mac("02:53:4d:10:00:26")
                                           .Set("wireless", "yes")
                                           .Set("info_version", "4")
                                           .Set("password", "s3cret"));
    const int wired =
        net.AddCamera(CameraOptions().Address("10.77.0.27/24").Set("password", "s3cret"));
    for (int cam : {configured, defaults, wired})
        net.StartCamsim(cam);

    struct Case {
        const char* name;
        std::string ip;
        std::string script; // the camera's dialect
        std::string group;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"param dialect, configured wireless settings",
         "10.77.0.25",
         "/param.cgi",
         "Network.Wireless",
         {"Network.Wireless.ESSID=Home Net", "Network.Wireless.BSSID=00:11:22:33:44:55",
          "Network.Wireless.Mode=ad-hoc", "Network.Wireless.Channel=6",
          "Network.Wireless.SecurityMode=wep", "Network.Wireless.W0.SecurityMode=AES",
          "Network.Wireless.W0.Method=", "Network.Wireless.W0.Key=",
          "Network.Wireless.WEP.Authentication=open", "Network.Wireless.WEP.ActiveKey=3",
          "Network.Wireless.WEP.GenerationMethod=ASCII", "Network.Wireless.WEP.Key1=",
          "Network.Wireless.WEP.Key2=", "Network.Wireless.WEP.Key3=0123456789",
          "Network.Wireless.WEP.Key4="}},
        {"param dialect, configured interface settings",
         "10.77.0.25",
         "/param.cgi",
         "Network.Interface",
         {"Network.Interface.I1.Link.BootProto=none",
          "Network.Interface.I1.Manual.IPAddress=10.77.0.125",
          "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
          "Network.Interface.I1.Manual.DefaultRouter=0.0.0.0",
          "Network.Interface.I1.Active.MACAddress=02:53:4D:A0:00:25",
          "Network.InterfaceSelectMode=auto"}},
        {"config dialect, a fresh camera's interface settings",
         "10.77.0.26",
         "/config.cgi",
         "Network.Interface",
         {"Network.Interface.I1.Link.BootProto=dhcp",
          "Network.Interface.I1.Manual.IPAddress=10.77.0.26",
          "Network.Interface.I1.Manual.SubnetMask=255.255.255.0",
          "Network.Interface.I1.Manual.DefaultRouter=0.0.0.0",
          // Without wireless_mac: the wired MAC with bit 7 of its fourth byte flipped.
          "Network.Interface.I1.Active.MACAddress=02:53:4D:90:00:26",
          "Network.InterfaceSelectMode=wired"}},
        {"config dialect, one parameter",
         "10.77.0.26",
         "/config.cgi",
         "Network.Wireless.SecurityMode",
         {"Network.Wireless.SecurityMode=none"}},
        {"a camera without the wireless feature",
         "10.77.0.27",
         "/param.cgi",
         "Network.Wireless",
         {"Error: unknown group Network.Wireless"}},
    };
    // In these cameras info_version 4 serves only /config.cgi, while 5A or no info_version serves
    // only /param.cgi; each case asks both scripts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = Get(net, c.ip, c.script + "?action=list&group=" + c.group, "s3cret");
        // An unknown group still answers 200; its error is in the body, as the last case shows.
        EXPECT_EQ(reply.status, kOk);
        EXPECT_EQ(Lines(reply.body), c.lines);
        // The other dialect's script is not there.
        const std::string other = c.script == "/param.cgi" ? "/config.cgi" : "/param.cgi";
        EXPECT_EQ(Get(net, c.ip, other + "?action=list&group=" + c.group, "s3cret").status,
                  "HTTP/1.1 404 Not Found");
    }
}

// The update the wireless submission sends, every item in its order, both optional items
// included; the boot protocol is the caller's.
std::string WirelessUpdate(const std::string& boot_proto,
                           const std::string& interface_mode = "auto",
                           const std::string& manual_ip = "10.77.0.130") {
    // Starts with "&" so it can follow "?action=update" directly. W0.SecurityMode is sent twice,
    // AES then TKIP, and the journal keeps both in order. The ESSID decodes %20 to a space and %26
    // to "&", giving "My Net&Co" as in kMyNet; the key decodes %22 to a quote and %25 to "%". The
    // update has 18 items.
    return "&Network.Wireless.ESSID=My%20Net%26Co"
           "&Network.Wireless.BSSID=00:11:22:33:44:55"
           "&Network.Wireless.Mode=managed"
           "&Network.Wireless.Channel=auto"
           "&Network.Wireless.SecurityMode=wpa-psk"
           "&Network.Wireless.W0.SecurityMode=AES"
           "&Network.Wireless.W0.Method=WPA2PSK"
           "&Network.Wireless.W0.SecurityMode=TKIP"
           "&Network.Wireless.WEP.Authentication=open"
           "&Network.Wireless.WEP.ActiveKey=1"
           "&Network.Wireless.WEP.Key1="
           "&Network.Wireless.WEP.GenerationMethod=manual"
           "&Network.Wireless.W0.Key=pass%20%22word%22%25"
           "&Network.Interface.I1.Link.BootProto=" +
           boot_proto + "&Network.Interface.I1.Manual.IPAddress=" + manual_ip +
           "&Network.Interface.I1.Manual.SubnetMask=255.255.255.0"
           "&Network.Interface.I1.Manual.DefaultRouter=10.77.0.1"
           "&Network.InterfaceSelectMode=" +
           interface_mode;
}

// The network WirelessUpdate names, as a camera's survey lists it.
const char* const kMyNet = "00:11:22:33:44:55|My Net&Co|Infrastructure|6|WPA2-PSK|70|WPA2PSK|AES";

TEST_F(CamsimWireless, UpdateIsJournalledInOrderAndTheCameraComesUpOnTheWirelessNetwork) {
    struct Case {
        const char* name;
        std::string wired_ip;
        std::string wireless_mac;
        std::string script;
        Scheme scheme;
        std::string boot_proto;
        // Once on the wireless network:
        std::string ip;
        bool static_address;
        std::vector<std::string> addresses;
    };
    const std::vector<Case> cases = {
        {"fixed wireless address, param dialect, Digest",
         "10.77.0.30",
         "02:53:4d:a0:00:30",
         "/param.cgi",
         Scheme::Digest,
         "none",
         "10.77.0.130",
         true,
         {"10.77.0.130/24"}},
        {"DHCP, config dialect, Basic",
         "10.77.0.31",
         "02:53:4d:a0:00:31",
         "/config.cgi",
         Scheme::Basic,
         "dhcp",
         "10.77.0.31",
         false,
         {"10.77.0.31/24"}},
    };
    // The loop below pairs camera index cam with cases[cam], so cameras are added in case order
    // and no others are added.
    TestNet net;
    for (const Case& c : cases) {
        // info_version picks the dialect and auth the scheme; network_key pairs the decoded ESSID
        // with the decoded key after a "|", and the 200 ms delay comes back as delay_ms in the
        // "scheduled" event.
        const int cam =
            net.AddCamera(CameraOptions()
                              .Address(c.wired_ip + "/24")
                              .Set("wireless", "yes")
                              .Set("info_version", c.script == "/config.cgi" ? "4" : "5A")
                              .Set("auth", c.scheme == Scheme::Basic ? "basic" : "digest")
                              .Set("password", "s3cret")
                              .Set("wireless_mac", c.wireless_mac)
                              .Set("survey_network", kMyNet)
                              .Set("network_key", "My Net&Co|pass \"word\"%")
                              .Set("wireless_up_delay_ms", "200"));
        net.StartCamsim(cam);
    }
    // The expected journal order, the repeated W0.SecurityMode included: repeats are journalled,
    // not merged.
    const std::vector<std::string> names = {
        "Network.Wireless.ESSID",
        "Network.Wireless.BSSID",
        "Network.Wireless.Mode",
        "Network.Wireless.Channel",
        "Network.Wireless.SecurityMode",
        "Network.Wireless.W0.SecurityMode",
        "Network.Wireless.W0.Method",
        "Network.Wireless.W0.SecurityMode",
        "Network.Wireless.WEP.Authentication",
        "Network.Wireless.WEP.ActiveKey",
        "Network.Wireless.WEP.Key1",
        "Network.Wireless.WEP.GenerationMethod",
        "Network.Wireless.W0.Key",
        "Network.Interface.I1.Link.BootProto",
        "Network.Interface.I1.Manual.IPAddress",
        "Network.Interface.I1.Manual.SubnetMask",
        "Network.Interface.I1.Manual.DefaultRouter",
        "Network.InterfaceSelectMode",
    };

    for (int cam = 0; cam < net.CameraCount(); ++cam) {
        const Case& c = cases[static_cast<std::size_t>(cam)];
        SCOPED_TRACE(c.name);
        // Read before the update, to check afterwards that the wired MAC is no longer announced.
        const std::string wired_mac = net.Camera(cam).mac;
        const Reply reply =
            Get(net, c.wired_ip, c.script + "?action=update" + WirelessUpdate(c.boot_proto),
                "s3cret", c.scheme);
        EXPECT_EQ(reply.status, kOk);

        const auto updates = net.WaitForJournal(cam, "\"action\":\"update\"", 1);
        ASSERT_EQ(updates.size(), 1u);
        // A missing items field reads as an empty string, and its parsed array then fails the name
        // comparison.
        const auto items = JsonArray(JsonField(updates[0], "items").value_or(""));
        std::vector<std::string> item_names;
        for (const auto& item : items) {
            item_names.push_back(Field(item, "name"));
            EXPECT_EQ(Field(item, "known"), "true") << item;
        }
        EXPECT_EQ(item_names, names);
        // Asserted before items[13] is indexed; the EXPECT on the names above would not stop the
        // test on a short array.
        ASSERT_EQ(items.size(), names.size());
        // raw keeps the percent-encoding as sent, while value holds the decoded text.
        EXPECT_EQ(Field(items[0], "raw"), "My%20Net%26Co");
        EXPECT_EQ(Field(items[0], "value"), "My Net&Co");
        // Both W0.SecurityMode entries keep their own values, AES at index 5 and TKIP at index 7.
        EXPECT_EQ(Field(items[5], "value"), "AES");
        EXPECT_EQ(Field(items[7], "value"), "TKIP");
        EXPECT_EQ(Field(items[12], "raw"), "pass%20%22word%22%25");
        EXPECT_EQ(Field(items[12], "value"), "pass \"word\"%");
        EXPECT_EQ(Field(items[13], "value"), c.boot_proto);

        // The "up" event comes only after the configured delay, so this waits instead of reading
        // the journal at once.
        const auto wireless = net.WaitForJournal(cam, "\"event\":\"up\"", 1);
        ASSERT_EQ(wireless.size(), 1u) << "the camera did not come up";
        const auto events = net.JournalEntries(cam, "wireless");
        // Exactly two wireless lines: "scheduled", then the event that carries the wireless MAC
        // and network type.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(Field(events[0], "event"), "scheduled");
        EXPECT_EQ(Field(events[0], "essid"), "My Net&Co");
        EXPECT_EQ(Field(events[0], "bssid"), "00:11:22:33:44:55");
        EXPECT_EQ(Field(events[0], "delay_ms"), "200");
        EXPECT_EQ(Field(events[1], "mac"), c.wireless_mac);
        EXPECT_EQ(Field(events[1], "network_type"), "2");

        // The WLAN test's view: a discovery reply carrying the wireless MAC.
        const auto found = net.DiscoveryReplyOf(c.wireless_mac);
        ASSERT_TRUE(found.has_value()) << "no reply with the wireless MAC";
        const Announcement a = testnet::ReadAnnouncement(*found);
        // Network type 2 here, while the wired cameras of the last test announce 1.
        EXPECT_EQ(a.network_type, 2);
        EXPECT_EQ(a.ip, c.ip);
        EXPECT_EQ(a.static_address, c.static_address);
        // Waits one second for a reply with the wired MAC; none must come.
        EXPECT_FALSE(net.DiscoveryReplyOf(wired_mac, 1s).has_value())
            << "the wired MAC is no longer announced";
        EXPECT_EQ(net.CameraAddresses(cam), c.addresses);

        // Reached where it now is, with the update in its settings.
        const Reply settings = Get(
            net, c.ip, c.script + "?action=list&group=Network.Wireless.ESSID", "s3cret", c.scheme);
        // One line with a final CRLF, the ESSID decoded.
        EXPECT_EQ(settings.body, "Network.Wireless.ESSID=My Net&Co\r\n");
    }
}

// A camera joins only a network its survey lists, with the security its encryption asks for
// and, where the camera knows the network's key, that key; else it stays the wired camera it was
// and its journal says why. The finer cases of these rules are unit tests of PlanWireless.
TEST_F(CamsimWireless, CamerasThatDoNotComeUp) {
    // Each case is one camera: its extra options, the password and update it is sent, the status
    // expected, and the wireless journal it must leave.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings; // kMyNet is seen unless these
                                                                   // name survey networks
        std::string password;
        std::string update;
        std::string status;
        std::vector<std::string> events; // "event" of each wireless journal line
        std::string reason;              // a part of the last one's reason
    };
    const std::vector<Case> cases = {
        {"never comes up, by its fault option",
         {{"wireless_never_up", "yes"}},
         "s3cret",
         WirelessUpdate("none"),
         kOk,
         {"scheduled", "never_up"},
         "wireless_never_up"},
        {"interface mode wired",
         {},
         "s3cret",
         WirelessUpdate("none", "wired"),
         kOk,
         {"refused"},
         "InterfaceSelectMode"},
        {"fixed address 0.0.0.0",
         {},
         "s3cret",
         WirelessUpdate("none", "auto", "0.0.0.0"),
         kOk,
         {"refused"},
         "IPAddress"},
        {"wrong password",
         {},
         "wrong",
         WirelessUpdate("none"),
         "HTTP/1.1 401 Unauthorized",
         {},
         ""},
        {"the network is not in its survey",
         {{"survey_network", "00:11:22:33:44:56|My Net|Infrastructure|6|WPA2-PSK|70|WPA2PSK|AES"}},
         "s3cret",
         WirelessUpdate("none"),
         kOk,
         {"refused"},
         "the network \"My Net&Co\" is not in its survey"},
        {"another access point of the network",
         {{"survey_network",
           "00:11:22:33:44:66|My Net&Co|Infrastructure|6|WPA2-PSK|70|WPA2PSK|AES"}},
         "s3cret",
         WirelessUpdate("none"),
         kOk,
         {"refused"},
         "no access point 00:11:22:33:44:55"},
        {"a WEP network for a WPA update",
         {{"survey_network", "00:11:22:33:44:55|My Net&Co|Infrastructure|6|WEP|70||"}},
         "s3cret",
         WirelessUpdate("none"),
         kOk,
         {"refused"},
         "does not match the network's encryption \"WEP\""},
        {"a wrong key",
         {{"network_key", "My Net&Co|pass word"}},
         "s3cret",
         WirelessUpdate("none"),
         kOk,
         {"refused"},
         "wrong key"},
    };
    TestNet net;
    // Camera i gets 10.77.0.(40 + i), the address the second loop rebuilds from cam.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        CameraOptions options;
        options.Address("10.77.0." + std::to_string(40 + i) + "/24")
            .Set("wireless", "yes")
            .Set("password", "s3cret")
            .Set("wireless_up_delay_ms", "100");
        const auto& settings = cases[i].settings;
        // kMyNet is added only when the case names no survey network of its own, so the survey
        // cases list just their mismatching network.
        if (std::none_of(settings.begin(), settings.end(),
                         [](const auto& kv) { return kv.first == "survey_network"; }))
            options.Set("survey_network", kMyNet);
        // Case settings are applied after the defaults; only the wrong-key case sets network_key.
        for (const auto& [key, value] : settings)
            options.Set(key, value);
        // No info_version or auth is set, so each camera takes the /param.cgi update below under
        // Digest, Get's default.
        net.StartCamsim(net.AddCamera(options));
    }
    for (int cam = 0; cam < net.CameraCount(); ++cam) {
        const Case& c = cases[static_cast<std::size_t>(cam)];
        SCOPED_TRACE(c.name);
        const std::string ip = "10.77.0." + std::to_string(40 + cam);
        const Reply reply = Get(net, ip, "/param.cgi?action=update" + c.update, c.password);
        // Only the wrong-password case expects 401; every other case expects 200 even though the
        // camera never joins.
        EXPECT_EQ(reply.status, c.status);
        // The camera journals its decision before it answers; a delayed one, once it is due.
        if (!c.events.empty())
            net.WaitForJournal(cam, "\"event\":\"" + c.events.back() + "\"", 1);
        // Every wireless journal line of this camera, in order, so the full sequence of events is
        // compared.
        const auto lines = net.JournalEntries(cam, "wireless");
        std::vector<std::string> events;
        for (const auto& line : lines)
            events.push_back(Field(line, "event"));
        EXPECT_EQ(events, c.events);
        // The wrong-password case leaves no lines, so its reason is not checked.
        if (!lines.empty())
            EXPECT_NE(Field(lines.back(), "reason").find(c.reason), std::string::npos)
                << lines.back();

        // Still the wired camera it was.
        const auto found = net.DiscoveryReplyOf(net.Camera(cam).mac);
        ASSERT_TRUE(found.has_value());
        const Announcement a = testnet::ReadAnnouncement(*found);
        EXPECT_EQ(a.network_type, 1);
        EXPECT_EQ(a.ip, ip);
        // The camera holds only its wired address.
        EXPECT_EQ(net.CameraAddresses(cam), std::vector<std::string>{ip + "/24"});
    }
    // Refused credentials changed nothing in the store either.
    EXPECT_EQ(
        Get(net, "10.77.0.43", "/param.cgi?action=list&group=Network.Wireless.ESSID", "s3cret")
            .body,
        "Network.Wireless.ESSID=\r\n");
}

} // namespace
} // namespace seekmark
