#include "hostnet/auto_ip_alias.h"

#include <cerrno>

#include "hostnet/local_interfaces.h"
#include "hostnet/probes.h"

namespace seekmark {

std::string CandidateDrawer::Next() {
    std::uniform_int_distribution<int> octet(1, 250);
    const int third = octet(generator_);
    const int fourth = octet(generator_);
    return "169.254." + std::to_string(third) + "." + std::to_string(fourth);
}

namespace {

// AddAutoIpAlias with its reason: 0 when added; EINVAL, EIO, EEXIST or ENODEV when the platform
// was not asked; otherwise the platform's refusal (EADDRINUSE: somebody answers for the address).
int AddAlias(HostNetwork& network, std::string_view address, std::string_view mask,
             std::uint32_t& context) {
    const auto addressValue = ParseIpv4(address);
    const auto maskValue = ParseIpv4(mask);
    if (!addressValue || !maskValue)
        return EINVAL;
    const AddressTable table = network.ListIpAddressTable();
    if (!AddressTableRead(table))
        return EIO;
    // Any link-local address, the host's own or an earlier alias, is enough.
    if (RowsHaveAutoIpAddress(table.rows))
        return EEXIST;
    const auto index = AliasInterfaceAmong(table.rows);
    if (!index)
        return ENODEV;
    network.DeleteAddress(context); // refused when there is nothing to remove
    context = 0;
    return network.AddAddress(*index, *addressValue, *maskValue, context);
}

} // namespace

int AddAutoIpAlias(HostNetwork& network, std::string_view address, std::string_view mask,
                   std::uint32_t& context) {
    return AddAlias(network, address, mask, context) == 0 ? 0 : -1;
}

void PrepareAutoIpAlias(HostNetwork& network, HostNetState& state, std::uint32_t seed) {
    char primary[kAddressTextSize] = {};
    GetLocalAddress(network, primary, sizeof primary);
    CandidateDrawer candidates(seed);
    int added = AddAlias(network, candidates.Next(), kAutoIpMask, state.AutoIpAliasContext);
    // A platform that probes an address as it adds it refuses one somebody answers for; the
    // further candidates are then tried the same way, and the first nobody answers for is added.
    for (int attempt = 0; added == EADDRINUSE && attempt < kAutoIpProbes; ++attempt)
        added = AddAlias(network, candidates.Next(), kAutoIpMask, state.AutoIpAliasContext);
    if (added != 0)
        return;
    // The further candidates stand in for the probe of the first that adding it did not make;
    // where the platform made it, the first is already an address nobody answered for.
    if (network.AddedAfterProbe(state.AutoIpAliasContext))
        return;
    for (int attempt = 0; attempt < kAutoIpProbes; ++attempt) {
        const std::string candidate = candidates.Next();
        if (!ArpProbe(network, candidate, primary)) {
            network.DeleteAddress(state.AutoIpAliasContext);
            AddAutoIpAlias(network, candidate, kAutoIpMask, state.AutoIpAliasContext);
            return;
        }
    }
    // Every candidate answered: the first, unprobed one stays.
}

int RemoveAutoIpAlias(HostNetwork& network, const HostNetState& state) {
    return network.DeleteAddress(state.AutoIpAliasContext);
}

} // namespace seekmark
