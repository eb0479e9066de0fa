#pragma once
// The cameras one command-line search found: a camera list without the window's limit of 256,
// in the device list's order (by title, ascending, without regard to the case of A to Z; equal
// titles in the order they answered). Each reply is decoded exactly as the window stores it; the
// first reply of a camera wins, as in the window.

#include <cstddef>
#include <cstdint>
#include <span>

#include "discovery/camera_list.h"
#include "discovery/wire.h"

namespace seekmark {

// The shortest datagram taken as a camera's reply: one that carries at least the fields every
// listing shows (title, address, HTTP port, MAC), which end with the HTTP port. Anything shorter
// (an echo of the 8-byte request, for one) describes no camera.
inline constexpr std::size_t kShortestReply = 83;

enum class FoundReply { kNew, kRepeat, kNotAReply };

// Stores one datagram in `cameras` (a list of kUnbounded capacity). `datagram` is the
// zero-filled receive buffer, `length` how much of it arrived.
FoundReply StoreFoundReply(CameraList& cameras,
                           std::span<const std::uint8_t, kDiscoveryBufferSize> datagram,
                           std::size_t length);

} // namespace seekmark
