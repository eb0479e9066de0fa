/*
 * Gives cameras consecutive free static addresses inside one subnet. The request is checked first.
 * Then one candidate counter walks upward from the first address, and each camera takes the next
 * value that is not the gateway and that the answers callback does not claim.
 */
#include "lan/range_plan.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace seekmark {

RangePlanResult MakeRangePlan(std::span<const MacBytes> cameras, const RangeRequest& request,
                              const AddressAnswers& answers) {
    const std::uint32_t first = Ipv4ToHostValue(request.first);
    const std::uint32_t mask = Ipv4ToHostValue(request.mask);
    const std::uint32_t gateway = Ipv4ToHostValue(request.gateway);
    if (first == 0 || mask == 0 || gateway == 0)
        return {std::nullopt, "The data is invalid! (the first address, mask and gateway must "
                              "not be 0.0.0.0)"};
    const std::uint32_t hostBits = ~mask;
    if ((hostBits & (hostBits + 1)) != 0)
        return {std::nullopt, "the mask " + FormatIpv4(request.mask) + " is not contiguous"};
    const std::uint32_t network = first & mask;
    const std::uint32_t broadcast = network | hostBits;
    if ((gateway & mask) != network)
        return {std::nullopt, "the gateway " + FormatIpv4(request.gateway) +
                                  " is outside the subnet of " + FormatIpv4(request.first)};
    // A /31 or /32 mask leaves hostBits at 1 or 0, which is fewer than two host addresses.
    if (hostBits < 3)
        return {std::nullopt, "the mask " + FormatIpv4(request.mask) + " leaves no addresses"};

    BatchPlan plan;
    std::uint64_t candidate = std::max(first, network + 1);
    for (const MacBytes& mac : cameras) {
        while (candidate < broadcast) {
            const auto value = static_cast<std::uint32_t>(candidate);
            const Ipv4 address = Ipv4FromHostValue(value);
            if (value != gateway && !(answers && answers(address)))
                break;
            ++candidate;
        }
        if (candidate >= broadcast)
            return {std::nullopt, "the subnet runs out of free addresses from " +
                                      FormatIpv4(request.first) + " after " +
                                      std::to_string(plan.entries.size()) + " of " +
                                      std::to_string(cameras.size()) + " cameras"};
        PlanEntry entry;
        entry.mac = mac;
        entry.staticIp = true;
        entry.ip = Ipv4FromHostValue(static_cast<std::uint32_t>(candidate));
        entry.mask = request.mask;
        entry.gateway = request.gateway;
        entry.dns1 = request.dns1;
        entry.dns2 = request.dns2;
        plan.entries.push_back(std::move(entry));
        ++candidate;
    }
    return {std::move(plan), {}};
}

} // namespace seekmark
