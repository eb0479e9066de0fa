// Any text a user may type on the LAN page, through both channels: what is accepted fits, what
// does not fit is refused, and no field ever runs into the next.
//
// Input: a flags byte (bit 0 change password, bit 1 static), the MAC (6 bytes), five addresses
// (20 bytes), the network type (1 byte), then user name, password, new password and new name
// separated by NULs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/percent_escape.h"
#include "camhttp/base64.h"
#include "lan/config_mng_request.h"
#include "lan/lan_set_packet.h"

namespace {

using namespace seekmark;

// 28 bytes: flags 1, MAC 6, five addresses 20, network type 1; the texts start right after.
constexpr std::size_t kHeader = 28;

// Splits at NULs into exactly count texts. The last text keeps the remainder with any NULs it
// holds, and missing texts are padded empty by resize: "a\0b" with count 4 gives "a", "b", "", "",
// while "a\0b\0c\0d\0e" gives "a", "b", "c", "d\0e".
std::vector<std::string> Texts(std::string_view rest, std::size_t count) {
    std::vector<std::string> texts;
    while (texts.size() + 1 < count) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos)
            break;
        texts.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    texts.emplace_back(rest);
    texts.resize(count);
    return texts;
}

// Callers keep at + width within kLanSetPacketSize, as the view is not bounded here.
std::string_view Field(const std::array<std::uint8_t, kLanSetPacketSize>& packet, std::size_t at,
                       std::size_t width) {
    return {reinterpret_cast<const char*>(packet.data() + at), width};
}

// The field's text: up to its first NUL, the rest all NULs.
std::string_view FieldText(std::string_view field) {
    const std::size_t nul = field.find('\0');
    if (nul == std::string_view::npos)
        return field;
    // Any non-NUL byte after the first NUL traps, so a field is its text then zero padding only; a
    // field without any NUL comes back at full width.
    if (field.find_first_not_of('\0', nul) != std::string_view::npos)
        __builtin_trap();
    return field.substr(0, nul);
}

// The same set CheckConfigMng expects ConfigMngRefusal to refuse: the seven listed characters,
// control bytes below 0x20 and DEL.
bool IsFormSpecial(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return std::string_view("&+%=;# ").find(ch) != std::string_view::npos || byte < 0x20 ||
           byte == 0x7F;
}

void CheckPacket(const LanSetInput& in) {
    const auto packet = BuildLanSetPacket(in);
    const bool refused = LanSetRefusal(in).has_value();
    const std::string escaped = PercentEscape(in.newPassword);
    const bool fits = in.userName.size() <= 31 && in.password.size() <= 16 &&
                      (!in.changePassword || escaped.size() <= 15);
    // Refusal must match the limits exactly: a 31-byte user name fits and 32 does not, and the new
    // password counts by its percent-escaped length, which must be at most 15 only when it is
    // being changed.
    if (refused == fits)
        __builtin_trap();

    if (Field(packet, 0, 4) != "McVa" || std::memcmp(packet.data() + 4, in.mac.data(), 6) != 0)
        __builtin_trap();
    // Terminated fields keep their terminator whatever was passed in.
    if (packet[41] != 0 || packet[89] != 0 || packet[105] != 0)
        __builtin_trap();
    // User at 10..41 and new user at 58..89 (32 bytes each), password at 42..57 and new password
    // at 90..105 (16 each). Only the password field lacks a checked terminator, which is why a
    // 16-byte password fits.
    const std::string_view user = FieldText(Field(packet, 10, 32));
    const std::string_view password = FieldText(Field(packet, 42, 16));
    const std::string_view newUser = FieldText(Field(packet, 58, 32));
    const std::string_view newPassword = FieldText(Field(packet, 90, 16));
    // The new-user field always repeats the user name.
    if (user != newUser)
        __builtin_trap();
    // Byte 106 is the change-password flag, byte 110 the static flag; the bytes between and after
    // them must be zero.
    if (packet[106] != (in.changePassword ? 1 : 0) || packet[110] != (in.staticIp ? 1 : 0))
        __builtin_trap();
    for (std::size_t i : {107, 108, 109, 111, 112, 113})
        if (packet[i] != 0)
            __builtin_trap();
    const Ipv4 addresses[] = {in.ip, in.mask, in.gateway, in.dns1, in.dns2};
    // The five addresses sit from byte 114 in the same byte order as the Ipv4 values in memory.
    if (std::memcmp(packet.data() + 114, addresses, sizeof addresses) != 0)
        __builtin_trap();
    if (!in.changePassword && !newPassword.empty())
        __builtin_trap();
    // A refused input is still built, so its layout was checked above; only accepted input must
    // carry its texts whole.
    if (refused)
        return;
    // Accepted: every text arrives whole (up to a NUL the text itself holds).
    auto upToNul = [](std::string_view text) { return text.substr(0, text.find('\0')); };
    // A text holding a NUL arrives only up to it, since the field ends there: "ab\0c" arrives as
    // "ab".
    if (user != upToNul(in.userName) || password != upToNul(in.password))
        __builtin_trap();
    // The new password arrives in its percent-escaped form, not as typed.
    if (in.changePassword && newPassword != upToNul(escaped))
        __builtin_trap();
}

void CheckConfigMng(const ConfigMngInput& in) {
    const std::string request = BuildConfigMngRequest(in);
    const bool refused = ConfigMngRefusal(in).has_value();
    // The name and password sent are the new ones when the password changes, the current ones
    // otherwise.
    const std::string& usr = in.changePassword ? in.newName : in.userName;
    const std::string& paswd = in.changePassword ? in.newPassword : in.password;
    const bool special = std::any_of(usr.begin(), usr.end(), IsFormSpecial) ||
                         std::any_of(paswd.begin(), paswd.end(), IsFormSpecial);
    if (refused != (special || request.size() >= kConfigMngRequestLimit))
        __builtin_trap();
    if (refused)
        return;

    // Accepted: the body splits at '&' into exactly the items sent, usr and paswd intact.
    constexpr std::string_view head = "POST /goform/ConfigMng HTTP/1.1\r\n\r\n";
    constexpr std::string_view tail = "\r\n";
    // The size test runs before the tail compare so request.size() - tail.size() cannot wrap.
    if (request.compare(0, head.size(), head) != 0 || request.size() < head.size() + tail.size() ||
        request.compare(request.size() - tail.size(), tail.size(), tail) != 0)
        __builtin_trap();
    std::string_view body(request);
    body = body.substr(head.size(), body.size() - head.size() - tail.size());
    std::vector<std::string_view> items;
    // The last piece, found when amp is npos, takes the rest of the body; an empty body gives one
    // empty item.
    for (std::size_t at = 0;;) {
        const std::size_t amp = body.find('&', at);
        items.push_back(body.substr(at, amp - at));
        if (amp == std::string_view::npos)
            break;
        at = amp + 1;
    }
    // Authorization, then six address items for static or one for DHCP, one more when the network
    // type is 2, then usr, paswd and Submit; static with type 2 gives 1 + 6 + 1 + 3 = 11.
    const std::size_t expected = 1 + (in.staticIp ? 6 : 1) + (in.networkType == 2 ? 1 : 0) + 3;
    if (items.size() != expected)
        __builtin_trap();
    std::string credentials = in.userName;
    credentials.append(":").append(in.password);
    // Authorization always carries the current user name and password, even when a new name and
    // password are sent.
    if (items[0] != "Authorization=" + Base64EncodeBytes(credentials))
        __builtin_trap();
    if (items[expected - 3] != "usr=" + usr || items[expected - 2] != "paswd=" + paswd ||
        items[expected - 1] != "Submit=Submit")
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader || size > 2048)
        return -1;
    const std::uint8_t flags = data[0];
    std::uint32_t addresses[5];
    // The address bytes 7..26 are read in host byte order, not network order.
    std::memcpy(addresses, data + 7, sizeof addresses);
    const auto texts =
        Texts(std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader), 4);

    LanSetInput lan;
    std::memcpy(lan.mac.data(), data + 1, 6);
    lan.userName = texts[0];
    lan.password = texts[1];
    lan.newPassword = texts[2];
    lan.changePassword = (flags & 1) != 0;
    lan.staticIp = (flags & 2) != 0;
    lan.ip = addresses[0];
    lan.mask = addresses[1];
    lan.gateway = addresses[2];
    lan.dns1 = addresses[3];
    lan.dns2 = addresses[4];
    // The same texts feed both channels, so each channel's refusal rule is tested on identical
    // input.
    CheckPacket(lan);

    ConfigMngInput web;
    web.userName = texts[0];
    web.password = texts[1];
    web.newPassword = texts[2];
    web.newName = texts[3];
    web.changePassword = lan.changePassword;
    web.staticIp = lan.staticIp;
    web.ip = lan.ip;
    web.mask = lan.mask;
    web.gateway = lan.gateway;
    web.dns1 = lan.dns1;
    web.dns2 = lan.dns2;
    // Byte 27 is read as signed, so values above 127 become negative network types.
    web.networkType = static_cast<std::int8_t>(data[27]);
    CheckConfigMng(web);
    return 0;
}
