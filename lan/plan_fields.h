#pragma once
// The checks of a plan's lines, shared by its CSV and JSON forms: the columns a plan may have,
// one line's values made into an entry (or refused, naming the line), and a plan whose lines
// name a camera or an address twice.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "base/json.h"
#include "lan/batch_plan.h"

namespace seekmark {

// A line's values by column name, as read; a missing or null value is absent.
using PlanFields = JsonFields;

// mac, mode, ip, mask, gateway, dns1, dns2: every plan's, in this order.
std::span<const std::string_view> RequiredPlanColumns();
// user, password, new_password: optional, after the others.
std::span<const std::string_view> OptionalPlanColumns();
bool IsKnownPlanColumn(std::string_view name);

// One line's values as an entry, or why they are refused (naming `line`).
std::optional<PlanParseError> EntryFromFields(const PlanFields& fields, int line, PlanEntry& entry);

// The plan of `entries`, or refused: none at all, a MAC address named twice or a fixed address
// planned twice (naming the later line and the earlier one).
PlanParseResult FinishPlan(std::vector<PlanEntry> entries);

PlanParseResult RefusedPlan(PlanParseError error);
PlanParseError PlanError(int line, std::string message);

// The first line of `entries` (a wired or a Wi-Fi plan's: each has mac, line, staticIp and ip)
// that names a MAC address again or plans a fixed address again, refused naming that line and
// the earlier one; nothing when none does.
template <class Entry>
std::optional<PlanParseError> FindRepeatedLine(const std::vector<Entry>& entries) {
    std::map<MacBytes, int> macs;
    std::map<Ipv4, int> addresses;
    for (const Entry& e : entries) {
        if (const auto [it, added] = macs.emplace(e.mac, e.line); !added)
            return PlanError(e.line, "MAC address " + FormatMacBytes(e.mac) + " also on line " +
                                         std::to_string(it->second));
        if (!e.staticIp)
            continue;
        if (const auto [it, added] = addresses.emplace(e.ip, e.line); !added)
            return PlanError(e.line, "address " + FormatIpv4(e.ip) + " also planned on line " +
                                         std::to_string(it->second));
    }
    return std::nullopt;
}
// A text over kMaxPlanFileBytes is refused whole, without being read.
std::optional<PlanParseError> PlanSizeError(std::string_view text);

} // namespace seekmark
