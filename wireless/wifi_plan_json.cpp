// A Wi-Fi plan as JSON: an array of objects with the CSV form's columns as keys.

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/utf8.h"
#include "lan/plan_fields.h"
#include "wireless/wifi_plan_fields.h"

namespace seekmark {

WifiPlanParseResult ParseWifiPlanJson(std::string_view text) {
    // Repeats ParseWifiPlan's size check, because this reader is also public and can be called on
    // its own.
    if (auto tooLarge = PlanSizeError(text))
        return RefusedWifiPlan(std::move(*tooLarge));
    // ReadJsonObjects refuses keys that fail isKnownKey, and more than maxObjects objects, the
    // same limit the CSV reader keeps. knownKeys and tooMany are texts handed to it for those
    // refusals.
    JsonObjectRules rules;
    rules.isKnownKey = IsKnownWifiPlanColumn;
    rules.knownKeys = "mac, ssid, security, key, mode, ip, mask, gateway, interface_mode, bssid, "
                      "wep_index, wpa_method, cipher";
    rules.maxObjects = kMaxPlanEntries;
    rules.tooMany = "more than " + std::to_string(kMaxPlanEntries) + " cameras in one plan";
    std::vector<std::pair<int, WifiPlanFields>> objects;
    if (auto error = ReadJsonObjects(WithoutByteOrderMark(text), rules, objects))
        return RefusedWifiPlan(std::move(*error));
    std::vector<WifiPlanEntry> entries;
    // Each object comes with the line it starts on, which a refusal of its values names.
    for (const auto& [line, fields] : objects) {
        WifiPlanEntry entry;
        if (auto error = WifiEntryFromFields(fields, line, entry))
            return RefusedWifiPlan(std::move(*error));
        entries.push_back(std::move(entry));
    }
    return FinishWifiPlan(std::move(entries));
}

} // namespace seekmark
