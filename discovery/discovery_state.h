#pragma once
// The search's process-wide settings besides the device tables.

#include <cstdint>

namespace seekmark {

struct DiscoveryState {
    // Set by the LAN submission just before it searches again, so that the camera has time to
    // come back with its new settings; 0 otherwise.
    std::int32_t SearchDelayMs = 0;
    // One direction for all columns of the device list: -1 never sorted, 0 ascending,
    // 1 descending.
    std::int8_t SortDirection = -1;
};

DiscoveryState& TheDiscoveryState();

} // namespace seekmark
