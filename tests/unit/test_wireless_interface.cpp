// The key check before the interface page, the interface settings reply, and the replies the
// WLAN test reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "wireless/interface_settings.h"
#include "wireless/key_validation.h"
#include "wireless/wireless_settings.h"
#include "wireless/wlan_test.h"

namespace seekmark {
namespace {

// Only the key of the chosen security mode is checked. A WEP key passes at 5 or 13 characters of
// any kind, or at 10 or 26 characters that are all hex digits in either case. A WPA key passes at
// 8 to 63 characters of any kind, or at exactly 64 hex digits. None and no selection (-1) pass
// whatever both keys hold.
TEST(WirelessKey, ChecksTheKeyOfTheChosenMode) {
    struct Case {
        const char* name;
        int security;
        std::string wep, wpa;
        KeyCheck expected;
    };
    // Sixty-four hex digits in mixed case. The failing WPA cases are built from it (63 digits plus
    // an x, or 65 digits), so each differs from a passing key by one character or one length.
    const std::string hex64 = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";
    const Case cases[] = {
        {"WEP 5 of anything", kSecurityWep, "a&b c", "", KeyCheck::Ok},
        {"WEP 13 of anything", kSecurityWep, "!@#$%^&*()_+\"", "", KeyCheck::Ok},
        {"WEP 10 hex, mixed case", kSecurityWep, "abcdefABCD", "", KeyCheck::Ok},
        {"WEP 26 hex", kSecurityWep, "0123456789abcdef0123456789", "", KeyCheck::Ok},
        {"WEP 10 with a G inside", kSecurityWep, "01234G6789", "", KeyCheck::WepFormatError},
        {"WEP 26 with a g", kSecurityWep, "0123456789abcdef012345678g", "",
         KeyCheck::WepFormatError},
        {"WEP 11", kSecurityWep, "12345678901", "", KeyCheck::WepFormatError},
        {"WEP empty", kSecurityWep, "", "", KeyCheck::WepFormatError},
        {"WEP checks only the WEP key", kSecurityWep, "abcde", "x", KeyCheck::Ok},
        {"WPA 7", kSecurityWpa, "", "1234567", KeyCheck::WpaFormatError},
        {"WPA 8 of anything", kSecurityWpa, "", "pass wd&", KeyCheck::Ok},
        {"WPA 63 of anything", kSecurityWpa, "", std::string(63, 'z'), KeyCheck::Ok},
        {"WPA 64 hex", kSecurityWpa, "", hex64, KeyCheck::Ok},
        {"WPA 64 not all hex", kSecurityWpa, "", hex64.substr(0, 63) + "x",
         KeyCheck::WpaFormatError},
        {"WPA 65", kSecurityWpa, "", hex64 + "0", KeyCheck::WpaFormatError},
        {"WPA checks only the WPA key", kSecurityWpa, "bad", "goodpass", KeyCheck::Ok},
        {"None ignores both", kSecurityNone, "bad", "bad", KeyCheck::Ok},
        {"no selection ignores both", -1, "bad", "bad", KeyCheck::Ok},
    };
    // All cases share one EXPECT line, so SCOPED_TRACE adds the case name to any failure inside
    // the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidateWirelessKey(c.security, c.wep, c.wpa), c.expected);
    }
    // Each failing result has its own fixed message, while Ok maps to an empty string rather than
    // to a message.
    EXPECT_EQ(KeyCheckMessage(KeyCheck::WepFormatError), "WEP Key format error");
    EXPECT_EQ(KeyCheckMessage(KeyCheck::WpaFormatError), "WPA Key format error");
    EXPECT_EQ(KeyCheckMessage(KeyCheck::Ok), "");
}

// Only the I1 interface keys count: I0 says dhcp, yet dhcp comes out false from I1's none. The
// select mode auto gives wiredOnly false.
TEST(WirelessInterfaceSettings, ReadsATypicalReply) {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                              "Network.Interface.I0.Link.BootProto=dhcp\r\n"
                              "Network.Interface.I1.Link.BootProto=none\r\n"
                              "Network.Interface.I1.Manual.IPAddress=192.168.1.20\r\n"
                              "Network.Interface.I1.Manual.SubnetMask=255.255.255.0\r\n"
                              "Network.Interface.I1.Manual.DefaultRouter=192.168.1.1\r\n"
                              "Network.Interface.I1.Active.MACAddress=00:1A:2B:3C:4D:5F\r\n"
                              "Network.InterfaceSelectMode=auto\r\n";
    const InterfaceSettings s = ParseInterfaceSettings(reply);
    EXPECT_EQ(s.dhcp, false);
    // ip, mask and gateway are optional twice: the outer layer says the key appeared, and the
    // inner one says whether its value parsed. Asserting the outer layers first keeps the
    // dereferences below from touching an empty optional.
    ASSERT_TRUE(s.ip && s.mask && s.gateway);
    EXPECT_EQ(*s.ip, std::optional<std::uint32_t>(0xC0A80114));
    EXPECT_EQ(*s.mask, std::optional<std::uint32_t>(0xFFFFFF00));
    EXPECT_EQ(*s.gateway, std::optional<std::uint32_t>(0xC0A80101));
    // The MAC is kept as the reply's text, letters in their original case, not parsed into bytes.
    EXPECT_EQ(s.mac, "00:1A:2B:3C:4D:5F");
    EXPECT_EQ(s.wiredOnly, false);
}

// Each expected field is optional so a case can say the key was never seen (empty) as distinct
// from a value it carried.
TEST(WirelessInterfaceSettings, ValuesAndAbsentKeys) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<bool> dhcp;
        std::optional<std::optional<std::uint32_t>> ip;
        std::optional<std::string> mac;
        std::optional<bool> wiredOnly;
    };
    using Address = std::optional<std::uint32_t>;
    // Values are matched exactly: only lower-case dhcp means DHCP and only lower-case wired means
    // wired-only, and any other value gives false. A bad address, including one with a trailing
    // blank, sets the outer optional and leaves the inner one empty. Lines may end in a lone LF or
    // a lone CR.
    const Case cases[] = {
        {"nothing known", "Network.Interface.I0.Active.MACAddress=x\n", {}, {}, {}, {}},
        {"dhcp", "Network.Interface.I1.Link.BootProto=dhcp\n", true, {}, {}, {}},
        {"DHCP in capitals is a fixed address",
         "Network.Interface.I1.Link.BootProto=DHCP\n",
         false,
         {},
         {},
         {}},
        {"any other protocol is a fixed address",
         "Network.Interface.I1.Link.BootProto=static\n",
         false,
         {},
         {},
         {}},
        {"wired", "Network.InterfaceSelectMode=wired\n", {}, {}, {}, true},
        {"any other mode is Auto", "Network.InterfaceSelectMode=Wired\n", {}, {}, {}, false},
        {"address not dotted",
         "Network.Interface.I1.Manual.IPAddress=192.168.1\n",
         {},
         Address{},
         {},
         {}},
        {"address empty", "Network.Interface.I1.Manual.IPAddress=\n", {}, Address{}, {}, {}},
        {"address out of range",
         "Network.Interface.I1.Manual.IPAddress=256.1.1.1\n",
         {},
         Address{},
         {},
         {}},
        {"address with a trailing blank",
         "Network.Interface.I1.Manual.IPAddress=10.0.0.1 \n",
         {},
         Address{},
         {},
         {}},
        {"MAC cut at 32",
         "Network.Interface.I1.Active.MACAddress=" + std::string(40, 'm') + "\n",
         {},
         {},
         std::string(32, 'm'),
         {}},
        // The first key of the list a line holds decides; the rest of the line is its value.
        {"one key per line",
         "Network.Interface.I1.Link.BootProto=Network.InterfaceSelectMode=wired\n",
         false,
         {},
         {},
         {}},
        {"later line wins",
         "Network.Interface.I1.Manual.IPAddress=10.0.0.1\r"
         "Network.Interface.I1.Manual.IPAddress=10.0.0.2\r",
         {},
         Address{0x0A000002},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InterfaceSettings s = ParseInterfaceSettings(c.reply);
        EXPECT_EQ(s.dhcp, c.dhcp);
        EXPECT_EQ(s.ip, c.ip);
        EXPECT_EQ(s.mac, c.mac);
        EXPECT_EQ(s.wiredOnly, c.wiredOnly);
        // None of these replies name a mask or gateway key, so both must stay unset.
        EXPECT_FALSE(s.mask.has_value());
        EXPECT_FALSE(s.gateway.has_value());
    }
}

// Builds a 399-byte reply filled with 0xEE, with the MAC at bytes 22 to 27 and the address at
// bytes 77 to 80, then cuts it to the given length. The filler would show up in any read outside
// those two fields, and the cut shows how a short datagram is read.
std::vector<std::uint8_t> ReplyOfLength(std::size_t length) {
    std::vector<std::uint8_t> datagram(399, 0xEE);
    const std::uint8_t mac[] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xe5};
    std::copy(std::begin(mac), std::end(mac), datagram.begin() + 22);
    const std::uint8_t ip[] = {0x14, 0x01, 0xA8, 0xC0}; // 192.168.1.20, last octet first
    std::copy(std::begin(ip), std::end(ip), datagram.begin() + 77);
    // resize only shortens here, since every length used is at most 399.
    datagram.resize(length);
    return datagram;
}

// Bytes missing from a short datagram read as zero. 81 bytes (77 + 4) hold the whole address,
// while 79 hold only bytes 77 and 78 (0x14, 0x01), giving 0.0.1.20. 28 bytes (22 + 6) hold the
// whole MAC but no address, and 25 hold three MAC bytes. The MAC text always comes out as
// upper-case hex pairs joined by colons.
TEST(WirelessTestReply, MacTextAndAddressOfShortAndFullDatagrams) {
    struct Case {
        std::size_t length;
        const char* mac;
        const char* ip;
    };
    const Case cases[] = {
        {399, "00:1A:2B:3C:4D:E5", "192.168.1.20"}, {81, "00:1A:2B:3C:4D:E5", "192.168.1.20"},
        {79, "00:1A:2B:3C:4D:E5", "0.0.1.20"}, // only the first two address bytes arrived
        {28, "00:1A:2B:3C:4D:E5", "0.0.0.0"},       {25, "00:1A:2B:00:00:00", "0.0.0.0"},
        {0, "00:00:00:00:00:00", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto datagram = ReplyOfLength(c.length);
        EXPECT_EQ(ReplyMacText(datagram), c.mac);
        EXPECT_EQ(FormatIpv4(ReplyIpAddress(datagram)), c.ip);
    }
}

// The camera's own MAC text (edMAC2) against the reply's upper-case one: case and the blanks
// around it do not matter; every other difference does.
TEST(WirelessTestReply, MacTextComparison) {
    struct Case {
        const char* name;
        const char* reported;
        bool same;
    };
    const Case cases[] = {
        {"upper case", "00:1A:2B:3C:4D:E5", true},
        {"lower case", "00:1a:2b:3c:4d:e5", true},
        {"mixed case", "00:1A:2b:3C:4d:E5", true},
        {"blanks around", " \t00:1a:2b:3c:4d:e5  ", true},
        {"another address", "00:1A:2B:3C:4D:E6", false},
        {"dashes for colons", "00-1A-2B-3C-4D-E5", false},
        {"a blank inside", "00:1A:2B :3C:4D:E5", false},
        {"one byte short", "00:1A:2B:3C:4D", false},
        {"a character more", "00:1A:2B:3C:4D:E5x", false},
        {"nothing reported", "", false},
        {"blanks only", "   ", false},
    };
    // The reply side is the upper-case text 00:1A:2B:3C:4D:E5 from the full datagram.
    const std::string reply = ReplyMacText(ReplyOfLength(399));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SameMacText(reply, c.reported), c.same);
        // Swapping the arguments must give the same answer for every case, including the empty and
        // blank-only ones.
        EXPECT_EQ(SameMacText(c.reported, reply), c.same) << "the order does not matter";
    }
}

} // namespace
} // namespace seekmark
