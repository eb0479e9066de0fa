#pragma once
// The camera's wired settings changed from the network, by either of its two channels:
//  - the LAN set command, a 134-byte UDP datagram on the discovery port addressed to the camera
//    by its MAC address (every firmware but the "10" generation);
//  - the form post "POST /goform/ConfigMng" to its web server (the "10" generation).
// Both carry the current credentials, DHCP or a fixed address with mask, gateway and two DNS
// servers, and new credentials. Decoding and checking are pure; applying a change also moves the
// camera's address in its namespace (namespace_address.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/journal.h"
#include "tools/camsim/namespace_address.h"
#include "tools/camsim/wire_layout.h"

namespace seekmark::camsim {

// ---------------------------------------------------------------------------------------------
// The LAN set command, laid out as kLanSet of wire_layout.h says: kLanSetPacketSize bytes, the
// magic kLanSetMagic first.

struct LanSetPacket {
    Mac target{};
    std::string user;
    std::string password;
    std::string new_user;
    std::string new_password_raw; // as it came, escaped
    std::string new_password;     // %XX decoded, up to a decoded NUL
    std::uint32_t change_password = 0;
    std::uint32_t static_address = 0;
    Ipv4 ip = 0;
    Ipv4 mask = 0;
    Ipv4 gateway = 0;
    Ipv4 dns1 = 0;
    Ipv4 dns2 = 0;
};

// Whether a datagram on the discovery port is meant as a LAN set command: it begins with the
// magic, whatever its length.
bool IsLanSetCommand(std::span<const std::uint8_t> datagram);
// The decoded command; nothing unless it has the magic and exactly kLanSetPacketSize bytes.
std::optional<LanSetPacket> DecodeLanSetPacket(std::span<const std::uint8_t> datagram);
// Adds the decoded fields to a journal entry: target_mac, user, password, new_user,
// new_password_raw, new_password, change_password, static, ip, mask, gateway, dns1, dns2.
void AddLanSetFields(JsonObject& entry, const LanSetPacket& packet);
// Why the camera ignores the command (empty: it is for this camera and may act on it). The
// credentials are compared as far as the fields hold them: 32 characters of the user name and 16
// of the password.
std::string LanSetRefusal(const CameraConfig& camera, const LanSetPacket& packet);

// ---------------------------------------------------------------------------------------------
// The form post. The body is "name=value" items joined by "&", decoded as a web server decodes a
// form: "+" is a blank and %XX the byte XX. The items the camera reads: Authorization (Base64 of
// "user:password", the current credentials), IPType (1 fixed, 0 DHCP), IPAddr, Gateway, Netmask,
// DNS1, DNS2 (dotted), NetStatus, usr and paswd (the new credentials), Submit.
inline constexpr std::string_view kConfigMngPath = "/goform/ConfigMng";

struct FormItem {
    std::string name;  // decoded
    std::string raw;   // the value as it came
    std::string value; // decoded
};
// The items in order; a trailing line end of the body belongs to no value.
std::vector<FormItem> DecodeForm(std::string_view body);
// [{"name":..,"raw":..,"value":..},...]
std::string FormItemsJson(const std::vector<FormItem>& items);
// "+" as a blank, %XX as the byte; a malformed escape is kept as text.
std::string FormDecode(std::string_view text);

// ---------------------------------------------------------------------------------------------
// A change of the wired settings, from either channel.
struct LanChange {
    bool dhcp = false;
    Ipv4 ip = 0; // the five addresses count only for a fixed address
    Ipv4 mask = 0;
    Ipv4 gateway = 0;
    Ipv4 dns1 = 0;
    Ipv4 dns2 = 0;
    std::optional<std::string> user; // new credentials, when they change
    std::optional<std::string> password;
};

// What the form asks for, or why the camera refuses it.
struct ConfigMngRequest {
    std::string user; // from Authorization, for the journal
    bool verified = false;
    std::string refusal; // empty when accepted
    LanChange change;
    std::int64_t ip_type = -1;
};
ConfigMngRequest ReadConfigMng(const CameraConfig& camera, const std::vector<FormItem>& items);

// The change a LAN set command asks for.
LanChange LanChangeOf(const LanSetPacket& packet);

// Why the camera will not take the fixed address of `change` (empty: it will, or it is DHCP).
std::string AddressRefusal(const LanChange& change);

// Applies the change to the camera and moves its address in the namespace. DHCP keeps the
// current address (the test network has no DHCP server) and reports DHCP on.
AddressMove ApplyLanChange(CameraConfig& camera, const LanChange& change);

} // namespace seekmark::camsim
