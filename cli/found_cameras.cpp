#include "cli/found_cameras.h"

#include <algorithm>

#include "discovery/list_compare.h"

namespace seekmark {

FoundCameras::Outcome
FoundCameras::Store(std::span<const std::uint8_t, kDiscoveryBufferSize> datagram,
                    std::size_t length) {
    if (length < kShortestReply || length > kDiscoveryBufferSize)
        return Outcome::kNotAReply;
    std::uint64_t mac = 0;
    for (std::size_t i = 0; i < 6; ++i)
        mac = (mac << 8) | datagram[offsetof(DiscoveryReply, MacAddress) + i];
    if (!macs_.insert(mac).second)
        return Outcome::kRepeat;
    Camera& camera = cameras_.emplace_back();
    DecodeReply(datagram, camera.device, camera.credentials);
    return Outcome::kNew;
}

std::vector<ExportedCamera> FoundCameras::SortedByTitle() const {
    std::vector<ExportedCamera> sorted;
    sorted.reserve(cameras_.size());
    for (const Camera& camera : cameras_)
        sorted.push_back({&camera.device, &camera.credentials});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ExportedCamera& a, const ExportedCamera& b) {
                         return CompareListTexts(kTitleColumn, DeviceTitleOf(*a.device),
                                                 DeviceTitleOf(*b.device)) < 0;
                     });
    return sorted;
}

} // namespace seekmark
