#pragma once
// Whether a camera took the LAN settings it was sent. Neither channel is acknowledged by the
// camera in a way that proves the change, so after the follow-up search the camera is looked up
// by its MAC address and what it now reports (DHCP flag, and for a fixed address the address,
// mask and gateway) is compared with what went out. The form post's answer adds its status
// line. A camera that reports what it was sent, and did not answer with an error, gives no
// message.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "discovery/device_table.h"

namespace seekmark {

struct ConfigMngInput;
struct LanSetInput;

// What went out, as the camera should report it once it has taken it. Addresses in network
// order, as the device records hold them.
struct LanSent {
    std::array<std::uint8_t, 6> mac{};
    bool staticIp = true; // false: DHCP, and the address is the server's choice
    Ipv4 ip = 0, mask = 0, gateway = 0;
};

LanSent LanSentOf(const LanSetInput& input);
LanSent LanSentOf(const ConfigMngInput& input, const std::uint8_t (&mac)[6]);

// One setting the camera reports otherwise than it was sent, as texts for the user.
struct LanMismatch {
    std::string setting; // "DHCP", "IP address", "subnet mask", "gateway"
    std::string sent;
    std::string reported;
    bool operator==(const LanMismatch&) const = default;
};

struct LanComparison {
    bool found = false; // a camera with the MAC address was listed
    std::vector<LanMismatch> mismatches;
};

// Looks the camera up in `listed` (the cameras the follow-up search listed) by its MAC address
// and compares. With DHCP only the DHCP flag is compared. A camera listed at 0.0.0.0 reports no
// settings at all (its reply ended before its address fields, which then read as zero, DHCP
// flag included): nothing is compared.
LanComparison CompareLanOutcome(const LanSent& sent, std::span<const DeviceRecord> listed);

// The status of an HTTP answer's first line ("HTTP/1.1 500 Internal Server Error").
struct HttpStatus {
    int code = 0;       // 100 to 599
    std::string reason; // the reason phrase as sent, possibly empty
};
// `line` without its line end; nothing when it is not "HTTP/<digit>.<digit> <three digits>"
// optionally followed by a blank and the reason phrase.
std::optional<HttpStatus> ParseHttpStatusLine(std::string_view line);

// The message for the user after a LAN submission, or nothing when there is nothing to say.
// `answer` is the first line of the camera's answer to the form post without its line end,
// empty when nothing was read (and always for the set packet). Said: an answer that is not a
// 2xx or 3xx status (its code and reason, with every byte outside printable ASCII shown as '?'),
// a camera the search did not find by its MAC address, and each setting it reports otherwise
// than it was sent.
std::optional<std::string> LanOutcomeMessage(const LanSent& sent,
                                             std::span<const DeviceRecord> listed,
                                             std::string_view answer);

} // namespace seekmark
