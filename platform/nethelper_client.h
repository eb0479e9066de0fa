#pragma once
// The program's side of its network helper (nethelper/): started on demand from beside the
// executable, kept for the rest of the run, spoken to over a socket pair in the helper's small
// protocol (platform/nethelper_protocol.h). The helper is the one file that may carry
// CAP_NET_ADMIN and CAP_NET_RAW; the program asks it only when it lacks the right itself. When
// the helper is missing, will not start or stops answering, every request reads as "no helper"
// and the program goes on as it would without the capabilities.

#include <optional>
#include <span>
#include <string>

#include "platform/host_network.h"
#include "platform/nethelper_protocol.h"

namespace seekmark::nethelper {

// The helper's answer to an ADD, DEL or ARP request (0 or an errno value), or none.
std::optional<int> Ask(const Request& request);
// The helper's answer to an ECHO request, or none.
std::optional<EchoResult> AskEcho(const Request& request);

// Ends the helper (it removes the address it holds as it goes) and forgets it; the next request
// starts a new one. For tests.
void StopHelper();

} // namespace seekmark::nethelper
