#pragma once
// The program's side of its network helper (nethelper/): started on demand from beside the
// executable, kept for the rest of the run, spoken to over a socket pair in the helper's small
// protocol (platform/nethelper_protocol.h). The helper is the one file that may carry
// CAP_NET_ADMIN and CAP_NET_RAW; the program asks it only when it lacks the right itself. When
// the helper is missing, will not start or stops answering, every request reads as "no helper"
// and the program goes on as it would without the capabilities.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host_network.h"
#include "platform/nethelper_protocol.h"

namespace seekmark::nethelper {

// The helper's answer to an ADD, DEL or ARP request (0 or an errno value), or none.
std::optional<int> Ask(const Request& request);
// The helper's answer to an ECHO request, or none.
std::optional<EchoResult> AskEcho(const Request& request);
// The helpers' answers to ARP probes of every one of `destinations` (different addresses) on
// interface `interfaceIndex`, asking as `source`: ARPS requests of up to kMaxProbeSet of them,
// one after another. One value for each destination, in order (0 answered, ETIMEDOUT nobody
// did, another errno: the probe cannot tell, the refusal's errno where the helper refused), or
// none when the helper gave no answer to one of the requests.
std::optional<std::vector<int>> AskArpSet(unsigned interfaceIndex, std::uint32_t source,
                                          std::span<const std::uint32_t> destinations);

// Ends the helper (it removes the address it holds as it goes) and forgets it; the next request
// starts a new one. For tests.
void StopHelper();

} // namespace seekmark::nethelper
