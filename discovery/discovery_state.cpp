/*
 * Gives every caller the same DiscoveryState, created on first call.
 */
#include "discovery/discovery_state.h"

namespace seekmark {

DiscoveryState& TheDiscoveryState() {
    static DiscoveryState state;
    return state;
}

} // namespace seekmark
