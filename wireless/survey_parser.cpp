/*
 * Turns a site-survey reply into SurveyRow values by line position, not by label. Text before the
 * first "MAC:" is dropped and the rest is split into lines. Each block of 6 or 8 consecutive lines
 * fills one row through kColumns, whose entry i gives the number of label characters line i loses,
 * how many characters it keeps, and which field receives them.
 */
#include "wireless/survey_parser.h"

#include <cstddef>
#include <utility>

#include "camhttp/http_requests.h"

namespace seekmark {

namespace {

struct Column {
    std::size_t drop; // "MAC:", "SSID:", "MODE:", "CHANNEL:", "ENCRYPTION:", "SIGNAL:" ...
    std::size_t keep;
    std::string SurveyRow::*field;
};

constexpr Column kColumns[] = {
    {4, 20, &SurveyRow::bssid},      {5, 32, &SurveyRow::ssid},        {5, 20, &SurveyRow::mode},
    {8, 10, &SurveyRow::channel},    {11, 10, &SurveyRow::encryption}, {7, 10, &SurveyRow::signal},
    {10, 10, &SurveyRow::wpaMethod}, {11, 10, &SurveyRow::cipherMode},
};

// The line of a network that tells the 8-line survey from the 6-line one, and its label.
constexpr std::size_t kWpaMethodLine = 6;
constexpr std::string_view kWpaMethodLabel = "WPAMETHOD:";

// A line no longer than its label gives an empty value, and substr clips keep at the end of the
// line. For example, "SSID:Cafe" with drop 5 yields "Cafe".
std::string Value(std::string_view line, const Column& column) {
    if (line.size() <= column.drop)
        return {};
    return std::string(line.substr(column.drop, column.keep));
}

} // namespace

std::vector<SurveyRow> ParseSurvey(std::string_view reply, bool mayBeCut) {
    std::vector<SurveyRow> rows;
    const std::size_t start = reply.find("MAC:");
    if (start == std::string_view::npos)
        return rows;
    reply.remove_prefix(start);

    std::vector<std::string_view> lines = SplitReplyLines(reply);
    if (mayBeCut && !lines.empty() && !reply.ends_with('\n') && !reply.ends_with('\r'))
        lines.pop_back();
    const std::size_t groupSize =
        lines.size() > kWpaMethodLine && lines[kWpaMethodLine].starts_with(kWpaMethodLabel) ? 8 : 6;
    const std::size_t count = lines.size() / groupSize;
    rows.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        SurveyRow row;
        for (std::size_t i = 0; i < groupSize; ++i)
            row.*kColumns[i].field = Value(lines[r * groupSize + i], kColumns[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace seekmark
