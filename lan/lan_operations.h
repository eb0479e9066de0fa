#pragma once
// Putting the LAN settings on the wire: the set packet as a broadcast, the form post on a TCP
// connection of its own. The packet has no answer; of the form post's answer the first line is
// read. Whether the camera took the settings shows in the search that follows (lan_outcome.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ipv4.h"
#include "discovery/device_table.h"

namespace seekmark {

// Sends the packet to 255.255.255.255, port 4416, out of every interface that is up. Failures
// are not reported: the follow-up search runs anyway.
void BroadcastLanSetPacket(std::span<const std::uint8_t> packet);
// The same out of the interface named `interfaceName` only (every interface when it is empty);
// nothing is sent when no interface of that name is up with an IPv4 address.
void BroadcastLanSetPacketOn(std::span<const std::uint8_t> packet, std::string_view interfaceName);

// How long the form post waits for the first line of the camera's answer, and the most of it
// that is read.
inline constexpr int kConfigMngAnswerWaitMs = 3000;
inline constexpr std::size_t kConfigMngAnswerLineLimit = 256;

struct ConfigMngDelivery {
    bool sent = false; // false: no connection was made (nothing was sent) or the send failed
    // The first line of the camera's answer without its line end: up to the first LF (a CR
    // before it dropped), or what came before the camera closed, the wait ran out or the limit
    // was reached. Empty when nothing came.
    std::string answer;
};

// Connects to `address`, port 80, sends `request` in one piece, reads the first line of the
// answer and closes.
ConfigMngDelivery SendConfigMngRequest(Ipv4 address, std::string_view request);

// Where a form post reaches the camera: its IpAddress when port 80 there takes a connection,
// else its AutoIpAddress (a camera that reports one, HeaderVersion "02") when port 80 there does;
// nothing when neither does. Only connects; sends nothing.
std::optional<Ipv4> FormPostAddress(const DeviceRecord& device);

} // namespace seekmark
