#include "hostnet/host_services.h"

namespace seekmark {

// Provisional: the link-local address and the adapter walk arrive with the host-network layer.
void HostPrepareAutoIpAlias() {}
void HostRemoveAutoIpAlias() {}
std::string HostLocalAddress() {
    return {};
}

} // namespace seekmark
