#include "hostnet/auto_ip_alias.h"

#include "hostnet/local_interfaces.h"
#include "hostnet/probes.h"

namespace seekmark {

std::string CandidateDrawer::Next() {
    std::uniform_int_distribution<int> octet(1, 250);
    const int third = octet(generator_);
    const int fourth = octet(generator_);
    return "169.254." + std::to_string(third) + "." + std::to_string(fourth);
}

int AddAutoIpAlias(HostNetwork& network, std::string_view address, std::string_view mask,
                   std::uint32_t& context) {
    const auto addressValue = ParseIpv4(address);
    const auto maskValue = ParseIpv4(mask);
    if (!addressValue || !maskValue)
        return -1;
    const AddressTable table = network.ListIpAddressTable();
    if (!AddressTableRead(table))
        return -1;
    // Any link-local address, the host's own or an earlier alias, is enough.
    if (RowsHaveAutoIpAddress(table.rows))
        return -1;
    const auto index = AliasInterfaceAmong(table.rows);
    if (!index)
        return -1;
    network.DeleteAddress(context); // refused when there is nothing to remove
    context = 0;
    return network.AddAddress(*index, *addressValue, *maskValue, context) == 0 ? 0 : -1;
}

void PrepareAutoIpAlias(HostNetwork& network, HostNetState& state, std::uint32_t seed) {
    char primary[kAddressTextSize] = {};
    GetLocalAddress(network, primary, sizeof primary);
    CandidateDrawer candidates(seed);
    if (AddAutoIpAlias(network, candidates.Next(), kAutoIpMask, state.AutoIpAliasContext) != 0)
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
