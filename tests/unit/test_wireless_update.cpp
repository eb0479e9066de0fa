// The update request that carries the wireless settings: its items in order, their escaping,
// and the settings it refuses to send.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "camhttp/http_requests.h"
#include "wireless/wireless_update.h"

namespace seekmark {
namespace {

WirelessUpdateInput TypicalUpdate() {
    WirelessUpdateInput in;
    in.form.ssid = "HomeNet";
    in.form.bssid = "00:11:22:33:44:55";
    in.form.mode = kModeInfrastructure;
    in.form.channel = kChannelAuto;
    in.form.security = kSecurityWpa;
    in.form.wpaMode = kWpaModeAes;
    in.form.auth = kAuthOpen;
    // A default key of 0 goes out as ActiveKey=1 with the key in Key1, so the form's zero-based
    // index becomes the camera's one-based slot (the "default key 3" case below sets 2).
    in.form.defaultKey = 0;
    // Ten characters is neither 5 nor 13, so the expected GenerationMethod below is manual rather
    // than ASCII.
    in.form.key = "0123456789";
    // The blank in the WPA key is what makes the W0.Key item show escaping: it is sent as
    // secret%20pass.
    in.form.wpa = "secret pass";
    in.dhcp = false;
    in.ipText = "192.168.1.30";
    in.maskText = "255.255.255.0";
    in.gatewayText = "192.168.1.1";
    // Config puts /config.cgi in front of the items; the Param dialect puts /param.cgi there
    // instead and leaves the items as they are.
    in.dialect = CgiDialect::Config;
    return in;
}

// Every item begins with "&Network."; the values in these tests never hold that text.
std::vector<std::string> Items(const std::string& parameters) {
    // Each piece keeps its own leading "&Network.", so pieces compare directly with the expected
    // items; an empty string gives no items.
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < parameters.size()) {
        // The search starts one past `at` so that the marker at `at` itself is skipped. Searching
        // from `at` would find the same place again and push empty items forever.
        const std::size_t next = parameters.find("&Network.", at + 1);
        // When no marker follows, `next` is npos, `next - at` wraps to a huge count, and substr
        // takes the rest of the string.
        items.push_back(parameters.substr(at, next - at));
        at = next == std::string::npos ? parameters.size() : next;
    }
    return items;
}

TEST(WirelessUpdate, WholePathInTheCameraOrder) {
    const WirelessUpdateBuild wpa = BuildWirelessUpdateParameters(TypicalUpdate());
    ASSERT_FALSE(wpa.refusal.has_value()) << *wpa.refusal;
    // Sixteen items in a fixed order: 1 ESSID, 2 BSSID, 3 Mode, 4 Channel, 5 SecurityMode, 6
    // W0.SecurityMode, 7 Authentication, 8 ActiveKey, 9 Key1, 10 GenerationMethod, 11 W0.Key, 12
    // BootProto, 13 IPAddress, 14 SubnetMask, 15 DefaultRouter, 16 InterfaceSelectMode. No
    // W0.Method is sent, because the typical input leaves wpaMethod and cipherMode empty.
    EXPECT_EQ(wpa.path, "/config.cgi?action=update"
                        "&Network.Wireless.ESSID=HomeNet"
                        "&Network.Wireless.BSSID=00:11:22:33:44:55"
                        "&Network.Wireless.Mode=managed"
                        "&Network.Wireless.Channel=auto"
                        "&Network.Wireless.SecurityMode=wpa-psk"
                        "&Network.Wireless.W0.SecurityMode=AES"
                        "&Network.Wireless.WEP.Authentication=open"
                        "&Network.Wireless.WEP.ActiveKey=1"
                        "&Network.Wireless.WEP.Key1=0123456789"
                        "&Network.Wireless.WEP.GenerationMethod=manual"
                        "&Network.Wireless.W0.Key=secret%20pass"
                        "&Network.Interface.I1.Link.BootProto=none"
                        "&Network.Interface.I1.Manual.IPAddress=192.168.1.30"
                        "&Network.Interface.I1.Manual.SubnetMask=255.255.255.0"
                        "&Network.Interface.I1.Manual.DefaultRouter=192.168.1.1"
                        "&Network.InterfaceSelectMode=auto");
    // The path is only the dialect's front plus `parameters`, so `parameters` begins with the
    // first '&' item and carries no front of its own.
    EXPECT_EQ(wpa.path, "/config.cgi?action=update" + wpa.parameters);

    // After a row from an 8-line survey, both hidden carriers go out, the second W0.SecurityMode
    // after the first; the other dialect only changes the front.
    WirelessUpdateInput in = TypicalUpdate();
    in.dialect = CgiDialect::Param;
    in.form.wpaMethod = "WPA2";
    in.form.cipherMode = "TKIP";
    // Both carriers are set, so 16 items become 18. W0.Method lands at index 6 and the second
    // W0.SecurityMode at index 7, right after the form's W0.SecurityMode at 5. Everything after
    // them moves two places: Authentication to 8 and InterfaceSelectMode to 17.
    const WirelessUpdateBuild both = BuildWirelessUpdateParameters(in);
    ASSERT_FALSE(both.refusal.has_value()) << *both.refusal;
    // An rfind anchored at position 0 is a prefix test; it returns 0 only when the path starts
    // with the Param front.
    EXPECT_EQ(both.path.rfind("/param.cgi?action=update&Network.Wireless.ESSID=", 0), 0u);
    const auto items = Items(both.parameters);
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items[5], "&Network.Wireless.W0.SecurityMode=AES");
    EXPECT_EQ(items[6], "&Network.Wireless.W0.Method=WPA2");
    EXPECT_EQ(items[7], "&Network.Wireless.W0.SecurityMode=TKIP");
    EXPECT_EQ(items[8], "&Network.Wireless.WEP.Authentication=open");
    EXPECT_EQ(items[17], "&Network.InterfaceSelectMode=auto");
}

TEST(WirelessUpdate, ItemsFollowTheForm) {
    struct Case {
        const char* name;
        std::function<void(WirelessUpdateInput&)> change;
        std::vector<std::string> expected; // items that must be among those sent
        // The exact number of items sent: 16 by default, 17 when only wpaMethod is set, and 18
        // when both hidden carriers are set.
        std::size_t count;
    };
    const Case cases[] = {
        {"security None still sends the WEP items and WPA key",
         [](auto& in) { in.form.security = kSecurityNone; },
         {"&Network.Wireless.SecurityMode=none", "&Network.Wireless.WEP.Key1=0123456789",
          "&Network.Wireless.W0.Key=secret%20pass"},
         16},
        {"security WEP",
         [](auto& in) { in.form.security = kSecurityWep; },
         {"&Network.Wireless.SecurityMode=wep"},
         16},
        {"Adhoc on channel 6",
         [](auto& in) {
             // kModeAdhoc is sent as ad-hoc, and a numeric channel is sent as its number rather
             // than as auto.
             in.form.mode = kModeAdhoc;
             in.form.channel = 6;
         },
         {"&Network.Wireless.Mode=ad-hoc", "&Network.Wireless.Channel=6"},
         16},
        {"channel 14",
         [](auto& in) { in.form.channel = 14; },
         {"&Network.Wireless.Channel=14"},
         16},
        {"TKIP",
         [](auto& in) { in.form.wpaMode = kWpaModeTkip; },
         {"&Network.Wireless.W0.SecurityMode=TKIP"},
         16},
        {"WPA mode without a selection is AES",
         [](auto& in) { in.form.wpaMode = -1; },
         {"&Network.Wireless.W0.SecurityMode=AES"},
         16},
        {"shared key",
         [](auto& in) { in.form.auth = kAuthShared; },
         {"&Network.Wireless.WEP.Authentication=shared"},
         16},
        {"authentication without a selection is shared",
         [](auto& in) { in.form.auth = -1; },
         {"&Network.Wireless.WEP.Authentication=shared"},
         16},
        {"default key 3",
         [](auto& in) {
             // The key text follows the active slot, so it goes out as Key3 instead of Key1.
             in.form.defaultKey = 2;
             in.form.key = "abcde";
         },
         {"&Network.Wireless.WEP.ActiveKey=3", "&Network.Wireless.WEP.Key3=abcde"},
         16},
        {"default key without a selection is key 1",
         [](auto& in) { in.form.defaultKey = -1; },
         {"&Network.Wireless.WEP.ActiveKey=1", "&Network.Wireless.WEP.Key1=0123456789"},
         16},
        {"WEP key of 5 is ASCII",
         [](auto& in) { in.form.key = "ab&c;"; },
         {"&Network.Wireless.WEP.Key1=ab%26c%3B", "&Network.Wireless.WEP.GenerationMethod=ASCII"},
         16},
        {"WEP key of 13 is ASCII",
         [](auto& in) { in.form.key = "abcdefghijklm"; },
         {"&Network.Wireless.WEP.GenerationMethod=ASCII"},
         16},
        {"WEP key of 26 is manual",
         [](auto& in) { in.form.key = "0123456789abcdef0123456789"; },
         {"&Network.Wireless.WEP.GenerationMethod=manual"},
         16},
        {"empty WEP key is manual",
         [](auto& in) { in.form.key = ""; },
         {"&Network.Wireless.WEP.Key1=", "&Network.Wireless.WEP.GenerationMethod=manual"},
         16},
        {"DHCP still sends the three addresses",
         [](auto& in) {
             // Even with BootProto=dhcp the three manual addresses are still sent, so the count
             // stays at 16.
             in.dhcp = true;
             in.ipText = in.maskText = in.gatewayText = "0.0.0.0";
         },
         {"&Network.Interface.I1.Link.BootProto=dhcp",
          "&Network.Interface.I1.Manual.IPAddress=0.0.0.0",
          "&Network.Interface.I1.Manual.SubnetMask=0.0.0.0",
          "&Network.Interface.I1.Manual.DefaultRouter=0.0.0.0"},
         16},
        {"method from the settings read alone",
         [](auto& in) { in.form.wpaMethod = "WPA"; },
         {"&Network.Wireless.W0.Method=WPA"},
         17},
        {"SSID with blank and ampersand",
         [](auto& in) { in.form.ssid = "my net&co=\"1\""; },
         {"&Network.Wireless.ESSID=my%20net%26co=\"1\""},
         16},
        {"SSID with non-ASCII and the other escaped characters",
         [](auto& in) { in.form.ssid = "caf\xE9*#%<>+;"; },
         {"&Network.Wireless.ESSID=caf%E9%2A%23%25%3C%3E%2B%3B"},
         16},
        {"double quote in the WPA key is escaped too",
         [](auto& in) { in.form.wpa = "say \"hi\"&go"; },
         {"&Network.Wireless.W0.Key=say%20%22hi%22%26go"},
         16},
        {"double quote in the WEP key is not",
         [](auto& in) { in.form.key = "ab\"cd"; },
         {"&Network.Wireless.WEP.Key1=ab\"cd"},
         16},
        // What the camera or the survey gave goes back as it came, never escaped.
        {"BSSID from the camera as it is",
         [](auto& in) {
             // Characters that a typed value would escape (+ ; % < >) go out untouched when
             // bssidTyped is false. The %41 stays literal and is not escaped a second time.
             in.form.bssid = "a+b;c%41<d>";
             in.form.bssidTyped = false;
         },
         {"&Network.Wireless.BSSID=a+b;c%41<d>"},
         16},
        {"hidden carriers not escaped",
         [](auto& in) {
             // The carriers keep their + ; * raw, which matches the count of 18 items.
             in.form.wpaMethod = "WPA+2";
             in.form.cipherMode = "AES;*";
         },
         {"&Network.Wireless.W0.Method=WPA+2", "&Network.Wireless.W0.SecurityMode=AES;*"},
         18},
        {"a typed BSSID that is a plain MAC address",
         [](auto& in) {
             // A plain MAC has none of the characters that are refused (& = # ? blank, control),
             // so a typed BSSID like this passes and is sent unchanged.
             in.form.bssid = "AA:BB:CC:DD:EE:FF";
             in.form.bssidTyped = true;
         },
         {"&Network.Wireless.BSSID=AA:BB:CC:DD:EE:FF"},
         16},
        {"typed BSSID left empty",
         [](auto& in) {
             // An empty typed BSSID is not refused; it goes out with an empty value.
             in.form.bssid = "";
             in.form.bssidTyped = true;
         },
         {"&Network.Wireless.BSSID="},
         16},
    };
    // Each case starts again from TypicalUpdate, so one case's change never carries into the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessUpdateInput in = TypicalUpdate();
        c.change(in);
        const WirelessUpdateBuild build = BuildWirelessUpdateParameters(in);
        // gtest evaluates the streamed message only when the assertion fails. `*build.refusal` is
        // therefore dereferenced only when a refusal is present.
        ASSERT_FALSE(build.refusal.has_value()) << *build.refusal;
        const auto items = Items(build.parameters);
        // Items are looked up with std::find rather than by index, so these cases check presence
        // and count but not position.
        EXPECT_EQ(items.size(), c.count);
        for (const std::string& item : c.expected)
            EXPECT_NE(std::find(items.begin(), items.end(), item), items.end()) << item;
    }
}

TEST(WirelessUpdate, RefusesWhatTheRequestCannotCarry) {
    struct Case {
        const char* name;
        std::function<void(WirelessUpdateInput&)> change;
        const char* message;
    };
    // The change both sets the BSSID and marks it as typed, which is the path the first three
    // cases exercise.
    auto typedBssid = [](const char* text) {
        return [text](WirelessUpdateInput& in) {
            in.form.bssid = text;
            in.form.bssidTyped = true;
        };
    };
    // The row imitates a survey pick: the BSSID is marked as not typed, and both hidden carriers
    // come from the row.
    auto surveyRow = [](const char* bssid, const char* method, const char* cipher) {
        return [=](WirelessUpdateInput& in) {
            in.form.bssid = bssid;
            in.form.bssidTyped = false;
            in.form.wpaMethod = method;
            in.form.cipherMode = cipher;
        };
    };
    // Each message is matched as a substring. The network is named by its SSID in quotes, or as
    // "without an SSID" when the SSID is empty.
    const Case cases[] = {
        {"typed BSSID with an ampersand", typedBssid("00:11&x"),
         "The BSSID of the network \"HomeNet\" holds characters that cannot be sent to the "
         "camera ('&'), so nothing was sent. Type the BSSID without"},
        {"typed BSSID with = # ? and a blank", typedBssid("a=b#c?d e"), "('=', '#', '?', blank)"},
        {"typed BSSID with a tab", typedBssid("a\tb"), "(control character)"},
        // Items 2, 7 and 8 go out unescaped whatever their source: a survey row or the camera's
        // settings are held to the same rule as a typed BSSID.
        {"survey BSSID that would add an item", surveyRow("0A:0B &Mode=ad-hoc", "WPA2PSK", "AES"),
         "The BSSID of the network \"HomeNet\" holds characters that cannot be sent to the "
         "camera ('&', '=', blank)"},
        {"WPA method with a blank", surveyRow("00:11:22:33:44:55", "WPA PSK", "AES"),
         "The WPA method of the network \"HomeNet\" holds characters that cannot be sent to the "
         "camera (blank), so nothing was sent."},
        {"WPA method with a question mark", surveyRow("00:11:22:33:44:55", "WPA?", "AES"),
         "The WPA method of the network \"HomeNet\" holds characters"},
        {"cipher mode with a hash", surveyRow("00:11:22:33:44:55", "WPA2PSK", "AES#1"),
         "The cipher mode of the network \"HomeNet\" holds characters that cannot be sent to the "
         "camera ('#')"},
        {"cipher mode with an equals sign", surveyRow("00:11:22:33:44:55", "", "x=y"), "('=')"},
        {"cipher mode with a control byte", surveyRow("00:11:22:33:44:55", "", "AES\x01"),
         "The cipher mode of the network \"HomeNet\" holds characters that cannot be sent to the "
         "camera (control character)"},
        {"network without an SSID",
         [](auto& in) {
             // With the SSID cleared, the refusal of the WPA method names the network as "without
             // an SSID".
             in.form.ssid.clear();
             in.form.wpaMethod = "a&b";
         },
         "The WPA method of the network without an SSID holds"},
        {"network with a Latin-1 name",
         [](auto& in) {
             // The SSID byte 0xE9 (é in Latin-1) appears in the refusal as its UTF-8 bytes C3 A9.
             in.form.ssid = "Caf\xE9";
             // A blank in the BSSID is enough for a refusal here, and the message names the
             // Latin-1 network.
             in.form.bssid = "a b";
         },
         "The BSSID of the network \"Caf\xC3\xA9\" holds"},
        {"address text that is no dotted address", [](auto& in) { in.gatewayText = "1.2.3.4&x"; },
         "The gateway of the network \"HomeNet\" holds"},
        {"SSID with a line feed", [](auto& in) { in.form.ssid = "a\nb"; },
         "The SSID holds a control character"},
        {"WPA key with a carriage return", [](auto& in) { in.form.wpa = "12345678\r"; },
         "The WPA key holds a control character"},
        {"WEP key with DEL", [](auto& in) { in.form.key = "abcd\x7F"; }, "The WEP key holds"},
        {"BSSID from the camera with a NUL",
         [](auto& in) { in.form.bssid = std::string("a\0b", 3); },
         "The BSSID of the network \"HomeNet\" holds characters that cannot be sent to the camera "
         "(control character)"},
        {"no network type", [](auto& in) { in.form.mode = -1; }, "network type"},
        {"no channel",
         [](auto& in) {
             // A channel of -1 under ad-hoc counts as no channel selected and is refused.
             in.form.mode = kModeAdhoc;
             in.form.channel = -1;
         },
         "channel"},
        {"no security mode", [](auto& in) { in.form.security = -1; }, "security mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessUpdateInput in = TypicalUpdate();
        c.change(in);
        const WirelessUpdateBuild build = BuildWirelessUpdateParameters(in);
        // A refusal leaves both `parameters` and `path` empty, so no partial request is ever
        // returned along with it.
        ASSERT_TRUE(build.refusal.has_value());
        EXPECT_NE(build.refusal->find(c.message), std::string::npos) << *build.refusal;
        EXPECT_TRUE(build.parameters.empty());
        EXPECT_TRUE(build.path.empty());
    }
}

TEST(WirelessUpdate, ItemAndPathBuffersAreNeverOverrun) {
    // "&Network.Wireless.BSSID=" takes 24 of an item's 255 characters.
    WirelessUpdateInput in = TypicalUpdate();
    // 24 name characters plus 231 gives 255, exactly the item limit.
    in.form.bssid = std::string(231, 'b');
    WirelessUpdateBuild build = BuildWirelessUpdateParameters(in);
    ASSERT_FALSE(build.refusal.has_value()) << *build.refusal;
    // The path length with a 231-character BSSID is kept as `base` for the path-limit check
    // further down.
    const std::size_t base = build.path.size();
    // At 232 characters the item reaches 256, and the refusal states the maximum of 231.
    in.form.bssid += 'b';
    build = BuildWirelessUpdateParameters(in);
    ASSERT_TRUE(build.refusal.has_value());
    EXPECT_NE(build.refusal->find("The BSSID is too long"), std::string::npos) << *build.refusal;
    EXPECT_NE(build.refusal->find("at most 231"), std::string::npos) << *build.refusal;

    // Escaping counts: 77 ampersands make 231 characters, one more than the WPA key item holds
    // after its 25-character name.
    in = TypicalUpdate();
    // 76 ampersands each escape to %26, giving 228 characters; with the 25-character name that
    // makes 253, within 255.
    in.form.wpa = std::string(76, '&');
    EXPECT_FALSE(BuildWirelessUpdateParameters(in).refusal.has_value());
    // The 77th ampersand raises the escaped key to 231 characters and the item to 256, so the key
    // is refused.
    in.form.wpa += '&';
    build = BuildWirelessUpdateParameters(in);
    ASSERT_TRUE(build.refusal.has_value());
    EXPECT_NE(build.refusal->find("The WPA key is too long"), std::string::npos);
    EXPECT_NE(build.refusal->find("once escaped"), std::string::npos);

    // The path: 1023 characters go, 1024 do not. "&Network.Wireless.W0.Method=" is 28 long.
    in = TypicalUpdate();
    in.form.bssid = std::string(231, 'b');
    // `room` is sized so that base + 28 + room comes to exactly 1023. Only the W0.Method item is
    // added, since cipherMode stays empty.
    const std::size_t room = 1023 - base - 28;
    // The lower bound guards against size_t wrap-around if base + 28 ever exceeded 1023.
    ASSERT_GT(room, 0u);
    // Capping room at 227 keeps the Method item at 28 + 227 = 255 or less, so the refusal that
    // follows comes from the path limit and not the item limit.
    ASSERT_LE(room, 227u);
    in.form.wpaMethod = std::string(room, 'm');
    build = BuildWirelessUpdateParameters(in);
    ASSERT_FALSE(build.refusal.has_value()) << *build.refusal;
    EXPECT_EQ(build.path.size(), 1023u);
    // One more character makes the path 1024, which draws the whole-request refusal and leaves the
    // path empty.
    in.form.wpaMethod += 'm';
    build = BuildWirelessUpdateParameters(in);
    ASSERT_TRUE(build.refusal.has_value());
    EXPECT_NE(build.refusal->find("too long to be sent to the camera in one request"),
              std::string::npos)
        << *build.refusal;
    EXPECT_TRUE(build.path.empty());
}

} // namespace
} // namespace seekmark
