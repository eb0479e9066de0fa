#pragma once
// The search's process-wide settings besides the device tables.

#include <cstdint>

namespace seekmark {

struct DiscoveryState {
    // One direction for all columns of the device list: -1 never sorted, 0 ascending,
    // 1 descending.
    std::int8_t SortDirection = -1;
};

DiscoveryState& TheDiscoveryState();

} // namespace seekmark
