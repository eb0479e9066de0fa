#pragma once
// Putting the LAN settings on the wire: the set packet as a broadcast, the form post on a TCP
// connection of its own. Neither reads an answer; the search that follows shows the outcome.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/ipv4.h"

namespace seekmark {

// Sends the packet to 255.255.255.255, port 4416, out of every interface that is up. Failures
// are not reported: the follow-up search runs anyway.
void BroadcastLanSetPacket(std::span<const std::uint8_t> packet);

// Connects to `address`, port 80, sends `request` in one piece and closes. False when no
// connection was made (nothing was sent) or the send failed.
bool SendConfigMngRequest(Ipv4 address, std::string_view request);

} // namespace seekmark
