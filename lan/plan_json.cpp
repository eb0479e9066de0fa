// A plan as JSON: an array of objects with the CSV form's columns as keys.

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/utf8.h"
#include "lan/plan_fields.h"

namespace seekmark {

PlanParseResult ParsePlanJson(std::string_view text) {
    if (auto tooLarge = PlanSizeError(text))
        return RefusedPlan(std::move(*tooLarge));
    // Unknown keys are refused with this list of known ones, and reading stops past
    // kMaxPlanEntries objects.
    JsonObjectRules rules;
    rules.isKnownKey = IsKnownPlanColumn;
    rules.knownKeys = "mac, mode, ip, mask, gateway, dns1, dns2, user, password, new_password";
    rules.maxObjects = kMaxPlanEntries;
    rules.tooMany = "more than " + std::to_string(kMaxPlanEntries) + " cameras in one plan";
    std::vector<std::pair<int, PlanFields>> objects;
    if (auto error = ReadJsonObjects(WithoutByteOrderMark(text), rules, objects))
        return RefusedPlan(std::move(*error));
    std::vector<PlanEntry> entries;
    // Each object arrives paired with a line number, which EntryFromFields and FinishPlan use to
    // name a refusal, as the CSV form does.
    for (const auto& [line, fields] : objects) {
        PlanEntry entry;
        if (auto error = EntryFromFields(fields, line, entry))
            return RefusedPlan(std::move(*error));
        entries.push_back(std::move(entry));
    }
    return FinishPlan(std::move(entries));
}

} // namespace seekmark
