#pragma once
// The camera's wireless interface settings ("list&group=Network.Interface") as the interface page
// shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seekmark {

// What the reply said; a field without a value was not mentioned, and its control keeps what it
// holds.
struct InterfaceSettings {
    std::optional<bool> dhcp; // BootProto exactly "dhcp"; any other value is a fixed address
    // Outer: the key was present. Inner: the address as the address controls hold it (first
    // octet most significant), or no value when the text is not a dotted IPv4 address, and the
    // control is then cleared rather than left showing another address.
    std::optional<std::optional<std::uint32_t>> ip, mask, gateway;
    std::optional<std::string> mac; // the wireless interface's MAC text, for edMac and edMAC2
    std::optional<bool> wiredOnly;  // InterfaceSelectMode exactly "wired"; any other value: Auto
};

// Reads the reply from the first "Network" on (from the start when there is none). Each line is
// claimed by the first key it contains; its value is the text after the key, at most 32
// characters; a later line with the same key wins. Comparisons are exact, case included.
InterfaceSettings ParseInterfaceSettings(std::string_view reply);

} // namespace seekmark
