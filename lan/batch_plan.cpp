/*
 * Reads a plan's text and converts MAC addresses between bytes and text. ParsePlan refuses an
 * oversized text first, then picks the JSON or CSV parser by the first byte that is not white
 * space. The chosen parser is given the original text, byte order mark included. ParseMacText and
 * FormatMacBytes convert between the six bytes and the dashed or colon form.
 */
#include "lan/batch_plan.h"

#include <algorithm>
#include <cstdio>

#include "base/utf8.h"
#include "lan/plan_fields.h"

namespace seekmark {

namespace {

// The value of one hex digit in either case, or -1 for any other character so that the caller can
// refuse it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DescribePlanError(const PlanParseError& error) {
    if (error.line == 0)
        return error.message;
    return "line " + std::to_string(error.line) + ": " + error.message;
}

PlanParseResult ParsePlan(std::string_view text) {
    if (auto tooLarge = PlanSizeError(text))
        return RefusedPlan(std::move(*tooLarge));
    const std::string_view body = WithoutByteOrderMark(text);
    // Only this test skips the byte order mark; the parser below still receives `text` with it.
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{'))
        return ParsePlanJson(text);
    return ParsePlanCsv(text);
}

std::optional<MacBytes> ParseMacText(std::string_view text) {
    // Six pairs and five separators make 17 characters. The separator is taken from the third
    // character and every later one must match it, so "02-1A:2B-3C-4D-5E" is refused.
    if (text.size() != 17)
        return std::nullopt;
    const char separator = text[2];
    if (separator != '-' && separator != ':')
        return std::nullopt;
    MacBytes mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = i * 3;
        if (i > 0 && text[at - 1] != separator)
            return std::nullopt;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string FormatMacBytes(const MacBytes& mac) {
    // 17 characters plus the terminating NUL, upper case with dashes.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

MacBytes MacBytesOf(const std::uint8_t (&mac)[6]) {
    MacBytes bytes{};
    std::copy(std::begin(mac), std::end(mac), bytes.begin());
    return bytes;
}

} // namespace seekmark
