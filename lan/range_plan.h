#pragma once
// The range plan: "give these cameras addresses from `first` upward, skipping every address
// something already answers for", in the list's order.

#include <optional>
#include <span>
#include <string>

#include "base/ipv4.h"
#include "lan/batch_plan.h"

namespace seekmark {

struct RangeRequest {
    Ipv4 first = 0, mask = 0, gateway = 0; // network order
    std::optional<Ipv4> dns1, dns2;        // nothing: keep
};

struct RangePlanResult {
    std::optional<BatchPlan> plan; // nothing: `error` says why
    std::string error;
};

// One static entry per camera of `cameras` (in that order), each with the next address from
// `first` upward that `answers` does not claim and that is neither `gateway`, the subnet's
// network or broadcast address, nor outside the subnet `first` and `mask` make. Refused: an
// address, mask or gateway that is 0.0.0.0, a mask that is not contiguous, a gateway outside
// the subnet, and a subnet that runs out before every camera has an address.
RangePlanResult MakeRangePlan(std::span<const MacBytes> cameras, const RangeRequest& request,
                              const AddressAnswers& answers);

} // namespace seekmark
