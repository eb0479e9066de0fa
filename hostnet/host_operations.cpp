/*
 * Binds every host-network operation to the system's own network. Each function forwards its
 * arguments unchanged to the overload of the same name that takes a HostNetwork, passing
 * SystemHostNetwork(), so the logic lives in those overloads.
 */
#include "hostnet/host_operations.h"

#include <random>

#include "hostnet/auto_ip_alias.h"
#include "hostnet/local_interfaces.h"
#include "hostnet/probes.h"
#include "platform/host_network.h"

namespace seekmark {

// Both address forms read the adapter list afresh on each call; no address is cached here.
int GetLocalAddress(char* buffer, std::size_t size) {
    return GetLocalAddress(SystemHostNetwork(), buffer, size);
}

int GetLocalAddress(std::string& text) {
    return GetLocalAddress(SystemHostNetwork(), text);
}

std::optional<bool> HasAutoIpAddress() {
    return HasAutoIpAddress(SystemHostNetwork());
}

std::optional<unsigned> FindAliasInterface() {
    return FindAliasInterface(SystemHostNetwork());
}

bool IsOnHostLink(Ipv4 address) {
    return IsOnHostLink(SystemHostNetwork(), address);
}

int AddAutoIpAlias(std::string_view address, std::string_view mask, std::uint32_t& context) {
    return AddAutoIpAlias(SystemHostNetwork(), address, mask, context);
}

void PrepareAutoIpAlias(HostNetState& state) {
    // From the system's random source, not the clock: candidates nobody can foresee, so that
    // nobody can take their claim names or addresses ahead.
    std::random_device random;
    // random() is called once, and its value seeds the CandidateDrawer, whose mt19937 yields every
    // candidate this preparation draws.
    PrepareAutoIpAlias(SystemHostNetwork(), state, random());
}

int RemoveAutoIpAlias(const HostNetState& state) {
    return RemoveAutoIpAlias(SystemHostNetwork(), state);
}

// Goes straight to the platform rather than through the alias logic, and returns the platform's
// result unchanged.
int RemoveStaleAutoIpAliases() {
    return SystemHostNetwork().RemoveUnownedAddresses();
}

std::optional<bool> ArpProbeAnswered(std::string_view destination, std::string_view source) {
    return ArpProbeAnswered(SystemHostNetwork(), destination, source);
}

std::optional<std::vector<std::optional<bool>>>
ArpProbeSetAnswered(std::span<const Ipv4> destinations, std::string_view source) {
    return ArpProbeSetAnswered(SystemHostNetwork(), destinations, source);
}

bool ArpProbe(std::string_view destination, std::string_view source) {
    return ArpProbe(SystemHostNetwork(), destination, source);
}

int EchoProbe(HostNetState& state, std::string_view address) {
    return EchoProbe(SystemHostNetwork(), state, address);
}

} // namespace seekmark
