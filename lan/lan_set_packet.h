#pragma once
// The 134-byte UDP command that sets a camera's wired address and password, sent as a broadcast to
// port 4416 and addressed to the camera by its MAC address. Cameras whose InfoVersion is not "10"
// take their LAN settings this way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ipv4.h"

namespace seekmark {

inline constexpr std::size_t kLanSetPacketSize = 134;

// The widths of the packet's text fields. The user name and the new password always carry their
// terminator; the current password may fill its field.
inline constexpr std::size_t kLanSetUserNameField = 32;
inline constexpr std::size_t kLanSetPasswordField = 16;
inline constexpr std::size_t kLanSetNewPasswordField = 16;

// What the LAN page holds when Submit is pressed. Addresses are in network order, as the device
// records hold them; all five are sent in DHCP mode too.
struct LanSetInput {
    std::array<std::uint8_t, 6> mac{}; // the camera's MacAddress
    std::string userName;              // edUserName, sent as both user name and new user name
    std::string password;              // edPass, the current password
    std::string newPassword;           // edNewPassword1, as typed (escaped here)
    bool changePassword = false;       // ckModify
    bool staticIp = false;             // rbStatic (false: rbDHCP)
    Ipv4 ip = 0, mask = 0, gateway = 0, dns1 = 0, dns2 = 0;
};

// Why the packet cannot carry these settings, as a message for the user, or nothing when it can.
// Run it before anything is sent: a field that does not fit is refused, never cut, so a camera
// is never given a password other than the one typed. Refused: a user name over 31 bytes, a
// current password over 16 bytes and, with changePassword, a new password over 15 bytes once
// escaped.
std::optional<std::string> LanSetRefusal(const LanSetInput& input);

// The packet: "McVa", the MAC address, user name, password, user name again, the escaped new
// password (zeros unless changePassword), the change-password and static flags as little-endian
// 32-bit numbers, then the IP address, mask, gateway, DNS1 and DNS2 first octet first. Texts are
// zero-padded to their fields. Call it only for input LanSetRefusal accepts; a text that is too
// long anyway stops at its field's end and never reaches the next one.
std::array<std::uint8_t, kLanSetPacketSize> BuildLanSetPacket(const LanSetInput& input);

} // namespace seekmark
