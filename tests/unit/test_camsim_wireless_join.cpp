// When a simulated camera joins the wireless network an update names (tools/camsim/wireless.h):
// only a network its survey lists, by its ESSID and, when one is sent, its BSSID; with the
// security its encryption asks for; with the network's key where the camera knows it. Each case
// is the settings an update left in the camera's store, and what the camera makes of them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/cgi_store.h"
#include "tools/camsim/wireless.h"

namespace seekmark::camsim {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A camera that sees an office network (WPA2, two access points), a WEP workshop and an open
// guest network, and knows the keys of the first two.
CameraConfig SeeingCamera() {
    CameraConfig camera;
    camera.wireless = true;
    camera.ip = 0x0A4D0014; // 10.77.0.20
    for (const char* setting :
         {"00:1D:7E:4A:21:10|Office|Infrastructure|6|WPA2-PSK|92|WPA2PSK|AES",
          "00:1D:7E:4A:21:12|Office|Infrastructure|11|WPA2-PSK|40|WPA2PSK|AES",
          "C8:3A:35:10:7B:02|Workshop|Infrastructure|11|WEP|61||",
          "00:1D:7E:4A:21:11|Guest|Infrastructure|6|Off|88||"})
        ApplySetting(camera, "survey_network", setting);
    ApplySetting(camera, "network_key", "Office|office key|with bar");
    ApplySetting(camera, "network_key", "Workshop|0123456789");
    return camera;
}

// The store an update to the office network with the right key leaves, changed by `changes`.
WirelessPlan Plan(const Settings& changes, const CameraConfig& camera = SeeingCamera()) {
    CgiStore store(camera);
    const Settings office = {
        {"Network.Wireless.ESSID", "Office"},
        {"Network.Wireless.BSSID", ""},
        {"Network.Wireless.SecurityMode", "wpa-psk"},
        {"Network.Wireless.W0.Key", "office key|with bar"},
        {"Network.Interface.I1.Link.BootProto", "dhcp"},
        {"Network.InterfaceSelectMode", "auto"},
    };
    for (const auto& [name, value] : office)
        store.Set(name, value);
    for (const auto& [name, value] : changes)
        store.Set(name, value);
    return PlanWireless(camera, store);
}

TEST(CamsimWirelessJoin, JoinsOnlyASeenNetworkWithItsSecurityAndKey) {
    struct Case {
        const char* name;
        Settings changes;
        std::string refusal; // empty: joins
        std::string bssid;   // the access point joined
    };
    const Case cases[] = {
        {"WPA2 network, its key, no BSSID: the first access point", {}, "", "00:1D:7E:4A:21:10"},
        {"the second access point by its BSSID, in lower case",
         {{"Network.Wireless.BSSID", "00:1d:7e:4a:21:12"}},
         "",
         "00:1D:7E:4A:21:12"},
        {"a BSSID the network does not have",
         {{"Network.Wireless.BSSID", "00:1D:7E:4A:21:99"}},
         "no access point 00:1D:7E:4A:21:99 of \"Office\" in its survey",
         ""},
        {"a network not in the survey",
         {{"Network.Wireless.ESSID", "Neighbour"}},
         "the network \"Neighbour\" is not in its survey",
         ""},
        {"the ESSID in another case",
         {{"Network.Wireless.ESSID", "office"}},
         "not in its survey",
         ""},
        {"a wrong WPA key",
         {{"Network.Wireless.W0.Key", "office key"}},
         "wrong key: Network.Wireless.W0.Key is not the network's",
         ""},
        {"WEP for a WPA2 network",
         {{"Network.Wireless.SecurityMode", "wep"}},
         "Network.Wireless.SecurityMode \"wep\" does not match the network's encryption "
         "\"WPA2-PSK\"",
         ""},
        {"none for a WPA2 network",
         {{"Network.Wireless.SecurityMode", "none"}},
         "does not match",
         ""},
        {"WEP network, its key at the active index",
         {{"Network.Wireless.ESSID", "Workshop"},
          {"Network.Wireless.SecurityMode", "wep"},
          {"Network.Wireless.WEP.ActiveKey", "3"},
          {"Network.Wireless.WEP.Key3", "0123456789"}},
         "",
         "C8:3A:35:10:7B:02"},
        {"WEP network, its key at another index than the active one",
         {{"Network.Wireless.ESSID", "Workshop"},
          {"Network.Wireless.SecurityMode", "wep"},
          {"Network.Wireless.WEP.ActiveKey", "2"},
          {"Network.Wireless.WEP.Key3", "0123456789"}},
         "wrong key: Network.Wireless.WEP.Key2 is not the network's",
         ""},
        {"WPA for a WEP network",
         {{"Network.Wireless.ESSID", "Workshop"}},
         "does not match the network's encryption \"WEP\"",
         ""},
        {"open network: no key asked",
         {{"Network.Wireless.ESSID", "Guest"}, {"Network.Wireless.SecurityMode", "none"}},
         "",
         "00:1D:7E:4A:21:11"},
        {"interface mode wired",
         {{"Network.InterfaceSelectMode", "wired"}},
         "Network.InterfaceSelectMode is \"wired\", not \"auto\"",
         ""},
        {"a fixed address of 0.0.0.0",
         {{"Network.Interface.I1.Link.BootProto", "none"},
          {"Network.Interface.I1.Manual.IPAddress", "0.0.0.0"}},
         "Network.Interface.I1.Manual.IPAddress is not a camera's address",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WirelessPlan plan = Plan(c.changes);
        if (c.refusal.empty()) {
            EXPECT_EQ(plan.refusal, "");
            EXPECT_EQ(plan.bssid, c.bssid);
        } else {
            EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
        }
    }
}

// A network whose key the camera was not given takes any key; a camera that sees nothing joins
// nothing.
TEST(CamsimWirelessJoin, ANetworkWithoutAKnownKeyTakesAnyAndAnEmptySurveyNone) {
    CameraConfig keyless = SeeingCamera();
    keyless.network_keys.clear();
    EXPECT_EQ(Plan({{"Network.Wireless.W0.Key", "anything at all"}}, keyless).refusal, "");

    CameraConfig blind;
    blind.wireless = true;
    EXPECT_EQ(Plan({}, blind).refusal, "the network \"Office\" is not in its survey");
}

TEST(CamsimWirelessJoin, NetworkKeySettingTakesTheLastKeyOfAName) {
    CameraConfig camera;
    ApplySetting(camera, "network_key", "Office|first");
    ApplySetting(camera, "network_key", "Office|second");
    ASSERT_NE(camera.NetworkKey("Office"), nullptr);
    EXPECT_EQ(*camera.NetworkKey("Office"), "second");
    EXPECT_EQ(camera.NetworkKey("Guest"), nullptr);
    EXPECT_THROW(ApplySetting(camera, "network_key", "no bar"), ConfigError);
    EXPECT_THROW(ApplySetting(camera, "network_key", "|key without a name"), ConfigError);
}

} // namespace
} // namespace seekmark::camsim
