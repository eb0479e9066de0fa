#pragma once
// Whether a host is present at an address: an ARP request on the local link, or one ICMP echo
// request. Both block until they have their answer or their wait has run out.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"

namespace seekmark {

// The echo request's data: the text "Data Buffer" with its terminating zero.
inline constexpr std::array<std::uint8_t, 12> kEchoData = {'D', 'a', 't', 'a', ' ', 'B',
                                                           'u', 'f', 'f', 'e', 'r', '\0'};
inline constexpr int kEchoTimeoutMs = 1000;

// True when a host answered for `destination` (or it is the host's own address), asked from
// `source` (the host's primary address; an empty or invalid text lets the platform choose).
// Every failure reads as false: nobody there.
bool ArpProbe(HostNetwork& network, std::string_view destination, std::string_view source);
// The same probe, telling "nobody answered" from "the probe could not tell": true when a host
// answered (or it is the host's own address), false when the request went out and its wait ran
// out, nothing when it could not be asked on the link (an invalid address, a destination beyond a
// router, no rights for either way of asking, the helper's limit on probes).
std::optional<bool> ArpProbeAnswered(HostNetwork& network, std::string_view destination,
                                     std::string_view source);
// ArpProbeAnswered for each of `destinations`, asked together where the platform asks many at
// once (HostNetwork::SendArpSet): the answers in their order. Nothing where it does not: then
// each is to be asked on its own.
std::optional<std::vector<std::optional<bool>>>
ArpProbeSetAnswered(HostNetwork& network, std::span<const Ipv4> destinations,
                    std::string_view source);

// Sends one echo request to `address` and waits up to a second. Sets `state.EchoReplied` to 1
// when a reply came (an error reply from a router counts), else to 0. Returns 0 when the probe
// could not start (no ICMP socket), 1 otherwise. Failures write diagnostic lines to standard
// output.
int EchoProbe(HostNetwork& network, HostNetState& state, std::string_view address);

} // namespace seekmark
