// What the LAN page sends: the escaping of the new password, the UDP set packet byte by byte, the
// ConfigMng form post, the refusals that come before either, and the address-in-use question.

#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "base/percent_escape.h"
#include "hostnet/address_checks.h"
#include "lan/config_mng_request.h"
#include "lan/lan_channel.h"
#include "lan/lan_set_packet.h"

namespace seekmark {
namespace {

using namespace std::string_literals;

// The parsed value is taken unchecked, so only valid dotted literals may be passed.
Ipv4 Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

// Only & + ; blank * # % < > are escaped, plus bytes from 0x80 up and the double quote when the
// flag is set. Each becomes '%' and two upper-case hex digits. Everything else, including control
// bytes, 0x7F and NUL, is copied. Escaping is not idempotent: "%41" becomes "%2541".
TEST(PercentEscape, EscapesExactlyTheListedBytes) {
    struct Case {
        const char* name;
        std::string text;
        bool doubleQuote;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", false, ""},
        {"letters and digits pass", "abcXYZ0189", false, "abcXYZ0189"},
        {"ampersand, plus, semicolon", "a&b+c;d", false, "a%26b%2Bc%3Bd"},
        {"blank, star, hash, percent, angles", " *#%<>", false, "%20%2A%23%25%3C%3E"},
        {"other punctuation passes", "=?/:@!\"'-_.~,()[]{}|\\^`$", false,
         "=?/:@!\"'-_.~,()[]{}|\\^`$"},
        {"double quote with the flag", "a\"b", true, "a%22b"},
        {"the flag changes nothing else", "a=b c", true, "a=b%20c"},
        {"bytes from 0x80 up, upper-case hex", "\x80\xE9\xFF", false, "%80%E9%FF"},
        {"last byte below 0x80 and control bytes pass", "\x7F\x01\t"s, false, "\x7F\x01\t"s},
        {"a NUL passes", "a\0b"s, false, "a\0b"s},
        {"already escaped text is escaped again", "%41", false, "%2541"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PercentEscape(c.text, c.doubleQuote), c.expected);
    }
}

// The new password "a b&c" escapes to "a%20b%26c" (blank and ampersand each become three bytes).
// This is the text expected at offset 90, since changePassword is set.
LanSetInput TypicalLanSet() {
    LanSetInput in;
    in.mac = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    in.userName = "admin";
    in.password = "secret";
    in.newPassword = "a b&c";
    in.changePassword = true;
    in.staticIp = true;
    in.ip = Ip("192.168.1.20");
    in.mask = Ip("255.255.255.0");
    in.gateway = Ip("192.168.1.1");
    in.dns1 = Ip("8.8.8.8");
    in.dns2 = Ip("8.8.4.4");
    return in;
}

// Written out at the offsets the cameras read, independently of the builder's constants.
class PacketBytes {
public:
    // at() throws std::out_of_range for an offset past byte 133, so a mistyped offset fails the
    // test instead of writing outside the array. Both writers return *this so the expected packet
    // can be built in chained calls.
    PacketBytes& Put(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            bytes_.at(offset++) = b;
        return *this;
    }
    // No terminator is written. The bytes after the text stay zero from the array's
    // initialisation, and that zero padding is what the builder must match.
    PacketBytes& Text(std::size_t offset, std::string_view text) {
        for (char c : text)
            bytes_.at(offset++) = static_cast<std::uint8_t>(c);
        return *this;
    }
    const std::array<std::uint8_t, 134>& Bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, 134> bytes_{};
};

// The expected layout is 4 magic bytes at 0, the MAC at 4, the user name in 32 bytes at 10, the
// password in 16 at 42, the user name again in 32 at 58, and the new password in 16 at 90. Two
// flags follow, each a 1 and three zero bytes (change at 106, static at 110). Five addresses at
// 114, 118, 122, 126 and 130 then end exactly at 134.
TEST(LanSetPacket, EveryFieldAtItsOffset) {
    PacketBytes expected;
    expected.Text(0, "McVa");
    expected.Put(4, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    expected.Text(10, "admin");
    expected.Text(42, "secret");
    expected.Text(58, "admin"); // the user name again: this channel has no new user name
    expected.Text(90, "a%20b%26c");
    expected.Put(106, {1, 0, 0, 0});
    expected.Put(110, {1, 0, 0, 0});
    expected.Put(114, {0xC0, 0xA8, 0x01, 0x14}); // 192.168.1.20, first octet first
    expected.Put(118, {0xFF, 0xFF, 0xFF, 0x00});
    expected.Put(122, {0xC0, 0xA8, 0x01, 0x01});
    expected.Put(126, {0x08, 0x08, 0x08, 0x08});
    expected.Put(130, {0x08, 0x08, 0x04, 0x04});
    // The whole array is compared, so every padding byte the builder leaves must be zero too.
    EXPECT_EQ(BuildLanSetPacket(TypicalLanSet()), expected.Bytes());
    static_assert(kLanSetPacketSize == 134);
}

// The change flag follows changePassword and the static flag follows staticIp. When the change box
// is unchecked, the new password field stays all zero even if text was typed.
TEST(LanSetPacket, FlagsAndNewPasswordFollowTheCheckBoxes) {
    struct Case {
        const char* name;
        bool changePassword;
        bool staticIp;
        std::string newPassword;
        std::uint8_t changeFlag;
        std::uint8_t staticFlag;
        std::string newPasswordField; // bytes 90.. up to the first NUL
    };
    const Case cases[] = {
        {"unchecked, fields empty", false, true, "", 0, 1, ""},
        // A password typed and then given up is not sent at all.
        {"unchecked, text left in the field", false, true, "forgotten", 0, 1, ""},
        {"checked, plain letters copied", true, true, "Pass1234", 1, 1, "Pass1234"},
        {"checked, escapes", true, true, "x+y;z", 1, 1, "x%2By%3Bz"},
        {"DHCP", true, false, "pw", 1, 0, "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanSetInput in = TypicalLanSet();
        in.changePassword = c.changePassword;
        in.staticIp = c.staticIp;
        in.newPassword = c.newPassword;
        const auto packet = BuildLanSetPacket(in);
        EXPECT_EQ(packet[106], c.changeFlag);
        EXPECT_EQ(packet[110], c.staticFlag);
        // Only the low byte of each four-byte flag is ever set.
        for (std::size_t i : {107, 108, 109, 111, 112, 113})
            EXPECT_EQ(packet[i], 0) << i;
        // The 16-byte field is cut at its first NUL. The next check then requires every byte after
        // the expected text to be zero.
        const std::string field(reinterpret_cast<const char*>(packet.data() + 90), 16);
        EXPECT_EQ(field.substr(0, field.find('\0')), c.newPasswordField);
        EXPECT_EQ(field.find_first_not_of('\0', c.newPasswordField.size()), std::string::npos)
            << "the field is zero-padded";
        // In DHCP mode too, all five addresses go out.
        EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 114, packet.begin() + 118),
                  (std::vector<std::uint8_t>{0xC0, 0xA8, 0x01, 0x14}));
        EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 130, packet.end()),
                  (std::vector<std::uint8_t>{0x08, 0x08, 0x04, 0x04}));
    }
}

// These are the exact limits: 31 user name bytes plus NUL in a 32-byte field, a password filling
// all 16 bytes with no terminator, and a new password of 15 once escaped plus NUL ("&&&&&" is 5 ×
// 3 = 15).
TEST(LanSetPacket, FullFieldsNeverSpillIntoTheNext) {
    LanSetInput in = TypicalLanSet();
    in.password = "0123456789ABCDEF"; // 16: fills its field, no terminator
    in.userName = std::string(31, 'u');
    in.newPassword = "&&&&&"; // 15 once escaped
    // The refusal check must accept the limits, or the builder's truncation would be tested on
    // input the page never sends.
    ASSERT_FALSE(LanSetRefusal(in).has_value());
    const auto packet = BuildLanSetPacket(in);
    const std::string bytes(packet.begin(), packet.end());
    EXPECT_EQ(bytes.substr(10, 32), std::string(31, 'u') + '\0');
    EXPECT_EQ(bytes.substr(42, 16), "0123456789ABCDEF");
    EXPECT_EQ(bytes.substr(58, 32), std::string(31, 'u') + '\0');
    EXPECT_EQ(bytes.substr(90, 16), "%26%26%26%26%26"s + '\0');
    EXPECT_EQ(packet[106], 1);

    // Even when the check is skipped, a text stops at its field's end (keeping the terminator
    // the field needs).
    in.userName = std::string(40, 'v');
    in.password = std::string(18, 'p');
    in.newPassword = std::string(20, 'n');
    // The builder is called without LanSetRefusal here. It cuts each text on its own: 40 'v' to
    // 31, 18 'p' to 16 and 20 'n' to 15, so no field writes into the next one.
    const auto overlong = BuildLanSetPacket(in);
    const std::string over(overlong.begin(), overlong.end());
    EXPECT_EQ(over.substr(10, 32), std::string(31, 'v') + '\0');
    EXPECT_EQ(over.substr(42, 16), std::string(16, 'p'));
    EXPECT_EQ(over.substr(58, 32), std::string(31, 'v') + '\0');
    EXPECT_EQ(over.substr(90, 16), std::string(15, 'n') + '\0');
    EXPECT_EQ(overlong[106], 1);
}

// The new password is limited only when changePassword is set, and the limit is on the escaped
// length. "123456789012&" is 12 + 3 = 15 and passes, while "1234567890123&" is 16. Each byte 0xE9
// escapes to three characters, so five fill 15 and six make 18.
TEST(LanSetRefusal, RefusesWhatAFieldCannotCarry) {
    struct Case {
        const char* name;
        std::string userName;
        std::string password;
        std::string newPassword;
        bool changePassword;
        const char* messagePart; // nullptr: accepted
    };
    const Case cases[] = {
        {"typical", "admin", "secret", "new pass", true, nullptr},
        {"user name of 31", std::string(31, 'u'), "pw", "", false, nullptr},
        {"user name of 32", std::string(32, 'u'), "pw", "", false, "at most 31"},
        {"password of 16", "admin", std::string(16, 'p'), "", false, nullptr},
        // Cut to 16 it would be another password: refused instead.
        {"password of 18", "admin", std::string(18, 'p'), "", false, "at most 16"},
        {"new password of 15", "admin", "pw", std::string(15, 'n'), true, nullptr},
        {"new password of 16", "admin", "pw", std::string(16, 'n'), true, "once escaped"},
        {"15 once escaped", "admin", "pw", "123456789012&", true, nullptr},
        {"16 once escaped", "admin", "pw", "1234567890123&", true, "at most 15"},
        {"five non-ASCII letters fill it", "admin", "pw", "\xE9\xE9\xE9\xE9\xE9", true, nullptr},
        {"six do not", "admin", "pw", "\xE9\xE9\xE9\xE9\xE9\xE9", true, "once escaped"},
        {"long new password without a change", "admin", "pw", std::string(40, 'n'), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanSetInput in = TypicalLanSet();
        in.userName = c.userName;
        in.password = c.password;
        in.newPassword = c.newPassword;
        in.changePassword = c.changePassword;
        const auto refusal = LanSetRefusal(in);
        if (!c.messagePart) {
            // Google Test evaluates the streamed message only when the assertion fails, and that
            // is when refusal holds a value. So *refusal is never read while it is empty.
            EXPECT_FALSE(refusal.has_value()) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(c.messagePart), std::string::npos) << *refusal;
    }
}

// newName equals userName and changePassword is left at its default, so the typical post keeps the
// current account.
ConfigMngInput TypicalConfigMng() {
    ConfigMngInput in;
    in.userName = "admin";
    in.password = "secret";
    in.staticIp = true;
    in.ip = Ip("192.168.1.20");
    in.mask = Ip("255.255.255.0");
    in.gateway = Ip("192.168.1.1");
    in.dns1 = Ip("8.8.8.8");
    in.dns2 = Ip("8.8.4.4");
    in.networkType = 1;
    in.newName = "admin";
    return in;
}

// The body follows the request line directly after an empty line, with no header lines in between.
// Addresses appear only for a static IP, with IPType=1 and Gateway before Netmask; DHCP sends
// IPType=0 alone. NetStatus=1 appears only for network type 2, after the addresses. The usr and
// paswd values go out unescaped, and the post ends with Submit and CRLF.
TEST(ConfigMngRequest, ByteForByteTheFormPost) {
    struct Case {
        const char* name;
        ConfigMngInput input;
        std::string expected;
    };
    ConfigMngInput dhcpWireless = TypicalConfigMng();
    dhcpWireless.staticIp = false;
    dhcpWireless.networkType = 2;
    dhcpWireless.changePassword = true;
    dhcpWireless.newPassword = "n3w!Pass\xE9*<\"";
    ConfigMngInput emptiedName = TypicalConfigMng();
    emptiedName.changePassword = true;
    emptiedName.newName = "";
    emptiedName.newPassword = "pw2";
    ConfigMngInput staticWireless = TypicalConfigMng();
    staticWireless.networkType = 2;
    ConfigMngInput undetermined = TypicalConfigMng();
    undetermined.staticIp = false;
    // A network type of -1 and the type 3 below both leave NetStatus out, so only 2 adds it.
    undetermined.networkType = -1;
    ConfigMngInput otherType = undetermined;
    otherType.networkType = 3;

    const std::string head =
        "POST /goform/ConfigMng HTTP/1.1\r\n\r\nAuthorization=YWRtaW46c2VjcmV0";
    const std::string addresses = "&IPType=1&IPAddr=192.168.1.20&Gateway=192.168.1.1"
                                  "&Netmask=255.255.255.0&DNS1=8.8.8.8&DNS2=8.8.4.4";
    const Case cases[] = {
        {"static, current account", TypicalConfigMng(),
         head + addresses + "&usr=admin&paswd=secret&Submit=Submit\r\n"},
        {"DHCP, wireless, new password unescaped", dhcpWireless,
         head + "&IPType=0&NetStatus=1&usr=admin&paswd=n3w!Pass\xE9*<\"&Submit=Submit\r\n"},
        {"new name emptied by an earlier post", emptiedName,
         head + addresses + "&usr=&paswd=pw2&Submit=Submit\r\n"},
        {"NetStatus follows the addresses", staticWireless,
         head + addresses + "&NetStatus=1&usr=admin&paswd=secret&Submit=Submit\r\n"},
        {"undetermined network type", undetermined,
         head + "&IPType=0&usr=admin&paswd=secret&Submit=Submit\r\n"},
        {"only type 2 is wireless", otherType,
         head + "&IPType=0&usr=admin&paswd=secret&Submit=Submit\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every form-post case also passes the refusal check, so the expected bytes are ones the
        // page would actually send.
        EXPECT_FALSE(ConfigMngRefusal(c.input).has_value());
        EXPECT_EQ(BuildConfigMngRequest(c.input), c.expected);
    }
}

// Refusals name each offending class once, in a fixed order: & + % = ; # first, then blank and
// control character. The cases show that with changePassword unset the user name and password are
// checked, and with it set the new name and new password are checked. A new password left unsent
// and a current password that only travels in Authorization are ignored.
TEST(ConfigMngRefusal, ValuesTheFormDecodingWouldChange) {
    struct Case {
        const char* name;
        bool changePassword;
        std::string userName, password, newName, newPassword;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"ampersand in the new password", true, "admin", "pw", "admin", "a&b",
         "The new password holds characters this camera cannot take ('&')"},
        {"plus and blank in the current password", false, "admin", "a+b c", "admin", "",
         "The password holds characters this camera cannot take ('+', blank)"},
        {"each listed character once, in order", true, "admin", "pw", "admin", "#;=%+&#",
         "('&', '+', '%', '=', ';', '#')"},
        {"control character", true, "admin", "pw", "admin", "a\tb", "(control character)"},
        {"equals in the user name", false, "ad=min", "pw", "admin", "", "The user name holds"},
        {"semicolon in the new name", true, "admin", "pw", "ad;min", "pw2", "The new user name"},
        // Only the values sent in usr and paswd count.
        {"new password not sent", false, "admin", "secret", "x y", "a&b", nullptr},
        {"current password not sent", true, "admin", "a&b", "admin", "fine", nullptr},
        {"other punctuation and non-ASCII", true, "admin", "pw", "admin", "*<>\"'!?\xE9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigMngInput in = TypicalConfigMng();
        in.changePassword = c.changePassword;
        in.userName = c.userName;
        in.password = c.password;
        in.newName = c.newName;
        in.newPassword = c.newPassword;
        const auto refusal = ConfigMngRefusal(in);
        if (!c.message) {
            EXPECT_FALSE(refusal.has_value()) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_NE(refusal->find(c.message), std::string::npos) << *refusal;
    }
}

// The whole request must stay under 512 bytes: a 511-byte post is accepted and one more byte is
// refused.
TEST(ConfigMngRefusal, RequestStaysUnder512Bytes) {
    ConfigMngInput in = TypicalConfigMng();
    in.changePassword = true;
    in.newPassword = "";
    const std::size_t base = BuildConfigMngRequest(in).size();
    ASSERT_LT(base, 511u);

    // The new password is sized so the built request comes to exactly 511 bytes, the largest size
    // accepted.
    in.newPassword = std::string(511 - base, 'p');
    EXPECT_EQ(BuildConfigMngRequest(in).size(), 511u);
    EXPECT_FALSE(ConfigMngRefusal(in).has_value());

    in.newPassword += 'p';
    const auto refusal = ConfigMngRefusal(in);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("under 512 bytes"), std::string::npos) << *refusal;

    // The credentials count twice: once in Base64, once in usr and paswd.
    in = TypicalConfigMng();
    // 200 bytes of password appear once Base64-encoded in Authorization and again in paswd.
    // Together that exceeds the limit even though each copy alone would fit.
    in.password = std::string(200, 'q');
    EXPECT_TRUE(ConfigMngRefusal(in).has_value());
}

TEST(LanChannel, InfoVersionTenTakesTheFormPost) {
    struct Case {
        const char* infoVersion;
        LanChannel channel;
    };
    const Case cases[] = {
        {"10", LanChannel::FormPost},  {"1", LanChannel::SetPacket},  {"20", LanChannel::SetPacket},
        {"01", LanChannel::SetPacket}, {"11", LanChannel::SetPacket}, {"", LanChannel::SetPacket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.infoVersion);
        DeviceRecord device{};
        // memcpy copies no terminator, but the record is value-initialised, so InfoVersion still
        // ends in zero bytes. Only the exact text "10" picks the form post; "01", "11" and empty
        // all fall back to the set packet.
        std::memcpy(device.InfoVersion, c.infoVersion, std::strlen(c.infoVersion));
        EXPECT_EQ(LanChannelOf(device), c.channel);
    }
}

TEST(LanAddressChecks, AskOnlyWhenAnotherHostAnswers) {
    struct Case {
        const char* name;
        bool answered;
        std::uint32_t entered; // as the address control holds it
        const char* camera;
        bool ask;
    };
    const Case cases[] = {
        {"another host has it", true, 0xC0A80114, "192.168.1.10", true},
        {"the camera answers for its own address", true, 0xC0A80114, "192.168.1.20", false},
        {"nobody answered", false, 0xC0A80114, "192.168.1.10", false},
        // Octets reversed are another address, not the camera's.
        {"byte order matters", true, 0x1401A8C0, "192.168.1.20", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AskAddressInUse(c.answered, c.entered, Ip(c.camera)), c.ask);
    }
}

} // namespace
} // namespace seekmark
