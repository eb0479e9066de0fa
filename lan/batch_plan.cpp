#include "lan/batch_plan.h"

namespace seekmark {

std::string DescribePlanError(const PlanParseError& error) {
    if (error.line == 0)
        return error.message;
    return "line " + std::to_string(error.line) + ": " + error.message;
}

PlanParseResult ParsePlanCsv(std::string_view) {
    return {std::nullopt, {0, "not yet implemented"}};
}

PlanParseResult ParsePlanJson(std::string_view) {
    return {std::nullopt, {0, "not yet implemented"}};
}

PlanParseResult ParsePlan(std::string_view text) {
    return ParsePlanCsv(text);
}

std::optional<MacBytes> ParseMacText(std::string_view) {
    return std::nullopt;
}

std::string FormatMacBytes(const MacBytes&) {
    return {};
}

MacBytes MacBytesOf(const std::uint8_t (&mac)[6]) {
    MacBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = mac[i];
    return bytes;
}

RangePlanResult MakeRangePlan(std::span<const MacBytes>, const RangeRequest&,
                              const AddressAnswers&) {
    return {std::nullopt, "not yet implemented"};
}

} // namespace seekmark
