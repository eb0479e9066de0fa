// A Wi-Fi plan as CSV: the header, then one line per camera.

#include <algorithm>
#include <string>

#include "base/csv.h"
#include "base/utf8.h"
#include "lan/plan_fields.h"
#include "wireless/wifi_plan_fields.h"

namespace seekmark {

namespace {

// Used only in refusal texts; the header check compares against RequiredWifiPlanColumns.
constexpr const char* kHeader = "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode";

} // namespace

WifiPlanParseResult ParseWifiPlanCsv(std::string_view text) {
    if (auto tooLarge = PlanSizeError(text))
        return RefusedWifiPlan(std::move(*tooLarge));
    CsvReader reader(WithoutByteOrderMark(text));
    CsvRecord record;
    std::vector<std::string> columns;
    while (columns.empty()) {
        if (reader.AtEnd())
            return RefusedWifiPlan(PlanError(
                0, std::string("the plan is empty: it needs the header line ") + kHeader));
        if (auto error = reader.Next(record))
            return RefusedWifiPlan(std::move(*error));
        if (record.blank)
            continue;
        columns = record.fields;
    }
    // record still holds the header here, so every header refusal names its line.
    const int headerLine = record.line;
    const auto required = RequiredWifiPlanColumns();
    const auto optional = OptionalWifiPlanColumns();
    // The size test comes first so that std::equal never reads past the end of columns; the nine
    // required names must lead, in exact order.
    if (columns.size() < required.size() ||
        !std::equal(required.begin(), required.end(), columns.begin()))
        return RefusedWifiPlan(
            PlanError(headerLine, std::string("the header must start with ") + kHeader));
    // Each later column must be optional and not seen before it. For example
    // "...,interface_mode,cipher,bssid" passes, a second "cipher" is refused as given twice, and a
    // repeated "mac" is refused as unknown.
    for (std::size_t i = required.size(); i < columns.size(); ++i) {
        if (std::find(optional.begin(), optional.end(), columns[i]) == optional.end())
            return RefusedWifiPlan(PlanError(headerLine, "unknown column \"" + columns[i] +
                                                             "\" (known after interface_mode: "
                                                             "bssid, wep_index, wpa_method, "
                                                             "cipher)"));
        if (std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i),
                      columns[i]) != columns.begin() + static_cast<std::ptrdiff_t>(i))
            return RefusedWifiPlan(
                PlanError(headerLine, "column \"" + columns[i] + "\" given twice"));
    }

    std::vector<WifiPlanEntry> entries;
    while (!reader.AtEnd()) {
        if (auto error = reader.Next(record))
            return RefusedWifiPlan(std::move(*error));
        if (record.blank)
            continue;
        // Every data record needs exactly the header's field count, so an optional column needs a
        // value, empty or not, on every line.
        if (record.fields.size() != columns.size())
            return RefusedWifiPlan(PlanError(
                record.line, "expected " + std::to_string(columns.size()) + " fields, found " +
                                 std::to_string(record.fields.size())));
        // Checked before the line is parsed, so the refusal names the first line past the limit.
        if (entries.size() >= kMaxPlanEntries)
            return RefusedWifiPlan(
                PlanError(record.line,
                          "more than " + std::to_string(kMaxPlanEntries) + " cameras in one plan"));
        WifiPlanFields fields;
        // The values are keyed by column name, so the entry check reads them the same way whatever
        // order the optional columns take.
        for (std::size_t i = 0; i < columns.size(); ++i)
            fields.emplace(columns[i], std::move(record.fields[i]));
        WifiPlanEntry entry;
        if (auto error = WifiEntryFromFields(fields, record.line, entry))
            return RefusedWifiPlan(std::move(*error));
        entries.push_back(std::move(entry));
    }
    // Repeated MACs or addresses are found only across lines, so they are checked once every line
    // has parsed.
    return FinishWifiPlan(std::move(entries));
}

} // namespace seekmark
