#pragma once
// The cameras one command-line search found: as many as answer, not the window's 256. Each
// reply is decoded exactly as the window stores it (DecodeReply); the first reply of a camera
// wins, as in the window.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "discovery/device_export.h"
#include "discovery/device_table.h"
#include "discovery/wire.h"

namespace seekmark {

// The shortest datagram taken as a camera's reply: one that carries at least the fields every
// listing shows (title, address, HTTP port, MAC), which end with the HTTP port. Anything shorter
// (an echo of the 8-byte request, for one) describes no camera.
inline constexpr std::size_t kShortestReply = 83;

class FoundCameras {
public:
    enum class Outcome { kNew, kRepeat, kNotAReply };

    // `datagram` is the zero-filled receive buffer, `length` how much of it arrived.
    Outcome Store(std::span<const std::uint8_t, kDiscoveryBufferSize> datagram, std::size_t length);

    std::size_t Count() const { return cameras_.size(); }

    // Every camera in the device list's order: by title, ascending, without regard to the case
    // of A to Z; cameras with equal titles in the order they answered.
    std::vector<ExportedCamera> SortedByTitle() const;

private:
    struct Camera {
        DeviceRecord device{};
        CredentialRecord credentials{};
    };
    std::vector<Camera> cameras_;
    std::unordered_set<std::uint64_t> macs_;
};

} // namespace seekmark
