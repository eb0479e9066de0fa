// A plan as CSV: the header, then one line per camera.

#include <algorithm>
#include <string>

#include "base/csv.h"
#include "base/utf8.h"
#include "lan/plan_fields.h"

namespace seekmark {

// Stops at the first problem and names its line, with 0 standing for the plan as a whole. A text
// over the size limit is refused before the reader sees any of it.
PlanParseResult ParsePlanCsv(std::string_view text) {
    if (auto tooLarge = PlanSizeError(text))
        return RefusedPlan(std::move(*tooLarge));
    CsvReader reader(WithoutByteOrderMark(text));
    CsvRecord record;
    std::vector<std::string> columns;
    // Blank lines before the header are skipped, and the first non-blank record is the header. A
    // text with only blank lines is refused as empty.
    while (columns.empty()) {
        if (reader.AtEnd())
            return RefusedPlan(PlanError(0, "the plan is empty: it needs the header line "
                                            "mac,mode,ip,mask,gateway,dns1,dns2"));
        if (auto error = reader.Next(record))
            return RefusedPlan(std::move(*error));
        if (record.blank)
            continue;
        columns = record.fields;
    }
    const int headerLine = record.line;
    // The seven required names must open the header in their order, so "mode,mac,..." is refused
    // even though every name in it is known.
    if (columns.size() < RequiredPlanColumns().size() ||
        !std::equal(RequiredPlanColumns().begin(), RequiredPlanColumns().end(), columns.begin()))
        return RefusedPlan(PlanError(headerLine, "the header must start with "
                                                 "mac,mode,ip,mask,gateway,dns1,dns2"));
    // Each column after dns2 must be an optional one and appear only once. A repeated required
    // name already fails the first test, because it is not optional.
    for (std::size_t i = RequiredPlanColumns().size(); i < columns.size(); ++i) {
        if (std::find(OptionalPlanColumns().begin(), OptionalPlanColumns().end(), columns[i]) ==
            OptionalPlanColumns().end())
            return RefusedPlan(PlanError(headerLine,
                                         "unknown column (known after dns2: user, password, "
                                         "new_password)"));
        if (std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i),
                      columns[i]) != columns.begin() + static_cast<std::ptrdiff_t>(i))
            return RefusedPlan(PlanError(headerLine, "column \"" + columns[i] + "\" given twice"));
    }

    std::vector<PlanEntry> entries;
    while (!reader.AtEnd()) {
        if (auto error = reader.Next(record))
            return RefusedPlan(std::move(*error));
        if (record.blank)
            continue;
        // A data line must have exactly the header's field count. With an 8-column header, a
        // 7-field line is refused as "expected 8 fields, found 7".
        if (record.fields.size() != columns.size())
            return RefusedPlan(PlanError(record.line, "expected " + std::to_string(columns.size()) +
                                                          " fields, found " +
                                                          std::to_string(record.fields.size())));
        // The check comes before the push, so exactly kMaxPlanEntries cameras pass, and the line
        // of the next one is named.
        if (entries.size() >= kMaxPlanEntries)
            return RefusedPlan(
                PlanError(record.line,
                          "more than " + std::to_string(kMaxPlanEntries) + " cameras in one plan"));
        PlanFields fields;
        for (std::size_t i = 0; i < columns.size(); ++i)
            fields.emplace(columns[i], std::move(record.fields[i]));
        PlanEntry entry;
        if (auto error = EntryFromFields(fields, record.line, entry))
            return RefusedPlan(std::move(*error));
        entries.push_back(std::move(entry));
    }
    return FinishPlan(std::move(entries));
}

} // namespace seekmark
