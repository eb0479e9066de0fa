#pragma once
// What the host-network operations remember between calls, for the whole process.

#include <cstdint>

namespace seekmark {

struct HostNetState {
    // The context the platform gave for the link-local alias this program added; 0 before any.
    // It is not reset when the alias is removed: a later removal is simply refused.
    std::uint32_t AutoIpAliasContext = 0;
    // 1 after an echo probe that got a reply, 0 after one that got none or could not start.
    std::int32_t EchoReplied = 0;
};

// The one instance the program's window works with.
inline HostNetState& TheHostNetState() {
    static HostNetState state;
    return state;
}

} // namespace seekmark
