/*
 * Turns one plan line's named values into a checked PlanEntry and finishes a plan, for both the
 * CSV and the JSON reader. The two column lists fix which names a plan may carry. EntryFromFields
 * checks a line in a fixed order (UTF-8, mac, mode, the three fixed addresses, the DNS servers,
 * the credentials) and stops at the first refusal, naming the line. FinishPlan then refuses an
 * empty plan or one that repeats a MAC address or a fixed address.
 */
#include "lan/plan_fields.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "base/utf8.h"

namespace seekmark {

namespace {

// The CSV reader compares a header with this array element by element, so the order here decides
// which headers are accepted.
constexpr std::array<std::string_view, 7> kRequiredColumns = {"mac",     "mode", "ip",  "mask",
                                                              "gateway", "dns1", "dns2"};
constexpr std::array<std::string_view, 3> kOptionalColumns = {"user", "password", "new_password"};

// A missing column yields nothing, and every caller turns that into an empty text, so absent and
// empty values are handled alike.
std::optional<std::string> Field(const PlanFields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::span<const std::string_view> RequiredPlanColumns() {
    return kRequiredColumns;
}

std::span<const std::string_view> OptionalPlanColumns() {
    return kOptionalColumns;
}

bool IsKnownPlanColumn(std::string_view name) {
    return std::find(kRequiredColumns.begin(), kRequiredColumns.end(), name) !=
               kRequiredColumns.end() ||
           std::find(kOptionalColumns.begin(), kOptionalColumns.end(), name) !=
               kOptionalColumns.end();
}

std::optional<PlanParseError> EntryFromFields(const PlanFields& fields, int line,
                                              PlanEntry& entry) {
    // Reset first, so that no field from an earlier use of `entry` remains.
    entry = PlanEntry{};
    entry.line = line;
    for (const auto& [name, value] : fields) {
        if (!IsUtf8(value))
            return PlanError(line, name + ": not UTF-8 text");
    }
    const auto mac = ParseMacText(Field(fields, "mac").value_or(""));
    if (!mac)
        return PlanError(line, "mac: not a MAC address such as 02-1A-2B-3C-4D-5E");
    entry.mac = *mac;

    const std::string mode = Field(fields, "mode").value_or("");
    if (mode == "static")
        entry.staticIp = true;
    else if (mode != "dhcp")
        return PlanError(line, "mode: not \"static\" or \"dhcp\"");

    for (const auto& [name, target] : {std::pair<std::string_view, Ipv4*>{"ip", &entry.ip},
                                       {"mask", &entry.mask},
                                       {"gateway", &entry.gateway}}) {
        const std::string text = Field(fields, name).value_or("");
        if (!entry.staticIp) {
            if (!text.empty())
                return PlanError(line, std::string(name) + ": must be empty with dhcp");
            continue;
        }
        const auto address = ParseIpv4(text);
        if (!address)
            return PlanError(line, std::string(name) + ": not a dotted address such as 10.1.2.100");
        if (*address == 0)
            return PlanError(line, std::string(name) + ": 0.0.0.0 is not a usable address");
        *target = *address;
    }
    for (const auto& [name, target] :
         {std::pair<std::string_view, std::optional<Ipv4>*>{"dns1", &entry.dns1},
          {"dns2", &entry.dns2}}) {
        const std::string text = Field(fields, name).value_or("");
        if (text.empty())
            continue; // keep what the camera has
        const auto address = ParseIpv4(text);
        if (!address)
            return PlanError(line, std::string(name) +
                                       ": not a dotted address such as 10.1.2.1 (empty: keep)");
        *target = *address;
    }
    // An empty value leaves the optional unset, just as a missing column does.
    for (const auto& [name, target] :
         {std::pair<std::string_view, std::optional<std::string>*>{"user", &entry.userName},
          {"password", &entry.password},
          {"new_password", &entry.newPassword}}) {
        std::string text = Field(fields, name).value_or("");
        if (!text.empty())
            *target = std::move(text);
    }
    return std::nullopt;
}

PlanParseError PlanError(int line, std::string message) {
    return PlanParseError{line, std::move(message)};
}

std::optional<PlanParseError> PlanSizeError(std::string_view text) {
    if (text.size() <= kMaxPlanFileBytes)
        return std::nullopt;
    return PlanError(0, "the plan is larger than " + std::to_string(kMaxPlanFileBytes) + " bytes");
}

PlanParseResult RefusedPlan(PlanParseError error) {
    return PlanParseResult{std::nullopt, std::move(error)};
}

PlanParseResult FinishPlan(std::vector<PlanEntry> entries) {
    if (entries.empty())
        return RefusedPlan(PlanError(0, "the plan names no camera"));
    if (auto duplicate = FindRepeatedLine(entries))
        return RefusedPlan(std::move(*duplicate));
    return PlanParseResult{BatchPlan{std::move(entries)}, {}};
}

} // namespace seekmark
