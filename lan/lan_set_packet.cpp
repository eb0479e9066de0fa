#include "lan/lan_set_packet.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/percent_escape.h"

namespace seekmark {

namespace {

constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kMacAt = 4;
constexpr std::size_t kUserNameAt = 10;
constexpr std::size_t kPasswordAt = 42;
constexpr std::size_t kNewUserNameAt = 58;
constexpr std::size_t kNewPasswordAt = 90;
constexpr std::size_t kChangePasswordAt = 106;
constexpr std::size_t kStaticAt = 110;
constexpr std::size_t kAddressesAt = 114;

using Packet = std::array<std::uint8_t, kLanSetPacketSize>;

// Copies at most `width` bytes; the rest of the field is already zero.
void PutText(Packet& packet, std::size_t at, std::size_t width, std::string_view text) {
    std::memcpy(packet.data() + at, text.data(), std::min(width, text.size()));
}

void PutLe32(Packet& packet, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        packet[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Network order is already first octet first in memory.
void PutAddress(Packet& packet, std::size_t at, Ipv4 address) {
    std::memcpy(packet.data() + at, &address, sizeof address);
}

std::string TooLong(std::string_view what, std::size_t limit) {
    return "The " + std::string(what) + " is too long: at most " + std::to_string(limit) +
           " characters.";
}

} // namespace

std::optional<std::string> LanSetRefusal(const LanSetInput& input) {
    if (input.userName.size() > kLanSetUserNameField - 1)
        return TooLong("user name", kLanSetUserNameField - 1);
    if (input.password.size() > kLanSetPasswordField)
        return TooLong("password", kLanSetPasswordField);
    if (input.changePassword &&
        PercentEscape(input.newPassword).size() > kLanSetNewPasswordField - 1)
        return "The new password is too long once escaped: at most " +
               std::to_string(kLanSetNewPasswordField - 1) +
               " characters, where each blank, *, #, %, <, >, &, +, ; and each non-ASCII character "
               "counts as 3.";
    return std::nullopt;
}

std::array<std::uint8_t, kLanSetPacketSize> BuildLanSetPacket(const LanSetInput& input) {
    Packet packet{};
    PutText(packet, kMagicAt, 4, "McVa");
    std::memcpy(packet.data() + kMacAt, input.mac.data(), input.mac.size());
    // The user name and new password keep their terminator even if a caller skipped the check.
    PutText(packet, kUserNameAt, kLanSetUserNameField - 1, input.userName);
    PutText(packet, kPasswordAt, kLanSetPasswordField, input.password);
    PutText(packet, kNewUserNameAt, kLanSetUserNameField - 1, input.userName);
    // Without a password change the camera ignores this field; a password typed and then given
    // up is not sent.
    if (input.changePassword)
        PutText(packet, kNewPasswordAt, kLanSetNewPasswordField - 1,
                PercentEscape(input.newPassword));
    PutLe32(packet, kChangePasswordAt, input.changePassword ? 1 : 0);
    PutLe32(packet, kStaticAt, input.staticIp ? 1 : 0);
    const Ipv4 addresses[] = {input.ip, input.mask, input.gateway, input.dns1, input.dns2};
    for (std::size_t i = 0; i < std::size(addresses); ++i)
        PutAddress(packet, kAddressesAt + 4 * i, addresses[i]);
    return packet;
}

} // namespace seekmark
