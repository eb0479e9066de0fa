#include "cli/found_cameras.h"

namespace seekmark {

FoundReply StoreFoundReply(CameraList& cameras,
                           std::span<const std::uint8_t, kDiscoveryBufferSize> datagram,
                           std::size_t length) {
    if (length < kShortestReply || length > kDiscoveryBufferSize)
        return FoundReply::kNotAReply;
    switch (cameras.Add(datagram).outcome) {
    case CameraList::Outcome::kNew:
        return FoundReply::kNew;
    case CameraList::Outcome::kFull:
        // An unbounded list is never full; a bounded one given here refuses like a repeat.
    case CameraList::Outcome::kRepeat:
        break;
    }
    return FoundReply::kRepeat;
}

} // namespace seekmark
