#pragma once
// The host-network operations as the window calls them, on the process-wide state.

#include <string>

namespace seekmark {

void HostPrepareAutoIpAlias();
void HostRemoveAutoIpAlias();
std::string HostLocalAddress();

} // namespace seekmark
