#pragma once
// The temporary link-local alias: an address in 169.254.0.0/16 the host holds for as long as
// the program runs, so that cameras known only by their link-local address can be reached. It
// is made only when the host has no link-local address of its own, and it can only be removed
// through the context the platform gave when adding it.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"

namespace seekmark {

inline constexpr std::string_view kAutoIpMask = "255.255.0.0";

// How many further candidates are probed after the first one has been installed.
inline constexpr int kAutoIpProbes = 7;

// Draws candidate addresses "169.254.a.b", each number uniform over 1..250.
class CandidateDrawer {
public:
    explicit CandidateDrawer(std::uint32_t seed) : generator_(seed) {}
    std::string Next();

private:
    std::mt19937 generator_;
};

// Adds `address` with `mask` to the interface FindAliasInterface names, after removing the alias
// `context` names (and setting it to 0); on success the platform's new context lands in
// `context`. Returns 0 when added; -1 for an invalid text, an unreadable or empty address table,
// a host that already holds an address containing "169.254.", or a refusal by the platform.
int AddAutoIpAlias(HostNetwork& network, std::string_view address, std::string_view mask,
                   std::uint32_t& context);

// Makes sure the alias exists. The first candidate is installed (where the platform probes as it
// adds and refuses it as in use, up to seven further candidates are tried the same way); where
// the platform added it without probing it first, up to seven further candidates are then
// ARP-probed from the host's primary address, and the first one nobody answers replaces it.
// `seed` starts the candidate generator (the system's random source, in the program).
void PrepareAutoIpAlias(HostNetwork& network, HostNetState& state, std::uint32_t seed);

// Removes the alias through `state.AutoIpAliasContext`, which is left as it is. Returns the
// platform's result (refused for a context of 0 or one already removed).
int RemoveAutoIpAlias(HostNetwork& network, const HostNetState& state);

} // namespace seekmark
