#pragma once
// The bytes a simulated camera sends back to a discovery request. Pure: no I/O.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/camsim/camera_config.h"

namespace seekmark::camsim {

// The full reply as the camera's firmware generation lays it out (before any fault mode).
std::vector<std::uint8_t> BuildDiscoveryReply(const CameraConfig& camera);

// The datagrams the camera sends for one request, its fault modes applied: none when silent,
// `duplicate` copies, each cut to `short` bytes, the magic spoiled by `wrong_magic`.
std::vector<std::vector<std::uint8_t>> DiscoveryAnswers(const CameraConfig& camera);

// Whether a datagram that arrived on the discovery port asks for discovery. Replies of other
// cameras can arrive on the same port when a requester uses it as its source port; they carry a
// body, and answering them would make cameras answer each other without end.
bool IsDiscoveryRequest(std::span<const std::uint8_t> datagram);

} // namespace seekmark::camsim
