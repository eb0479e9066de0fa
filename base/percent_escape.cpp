/*
 * Percent-escapes a fixed set of ASCII punctuation, optionally the double quote, and every
 * non-ASCII byte, copying all other bytes unchanged.
 */
#include "base/percent_escape.h"

namespace seekmark {

namespace {

bool NeedsEscape(unsigned char byte, bool escapeDoubleQuote) {
    switch (byte) {
    case ' ':
    case '*':
    case '#':
    case '%':
    case '<':
    case '>':
    case '&':
    case '+':
    case ';':
        return true;
    case '"':
        return escapeDoubleQuote;
    default:
        return byte >= 0x80;
    }
}

} // namespace

std::string PercentEscape(std::string_view text, bool escapeDoubleQuote) {
    // Each escaped byte becomes three characters: '&' (0x26) gives '%', kHex[2], kHex[6], so
    // "%26".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (!NeedsEscape(byte, escapeDoubleQuote)) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

} // namespace seekmark
