/*
 * Turns camera bytes and typed text into text with no active control characters. Latin-1 bytes
 * become UTF-8, one character per byte. Control bytes become '?', and the C1 range counts only
 * when the text is read as Latin-1. NameCharacters builds the comma-separated list of characters
 * that a message reports.
 */
#include "base/message_text.h"

#include <algorithm>

namespace seekmark {

namespace {

// C0, DEL and C1: a terminal showing them could act on them.
bool IsAnyControl(unsigned char c) {
    // 0x7F through 0x9F covers DEL and the whole C1 range, which are control characters only when
    // the byte is read as Latin-1.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

bool IsControlByte(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
}

bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControlByte);
}

void AppendLatin1AsUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        // A byte of 0x80 or more takes two bytes: 0xE9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 |
        // 0x29).
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    // The reserve is a lower bound, since each byte of 0x80 or more adds two bytes.
    out.reserve(latin1.size());
    for (char ch : latin1)
        AppendLatin1AsUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string InertCameraText(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAnyControl(c))
            out += '?';
        else
            AppendLatin1AsUtf8(out, c);
    }
    return out;
}

std::string PrintableAscii(std::string_view text) {
    std::string out(text);
    // Where char is signed, bytes of 0x80 or more are negative and fail the first test; where it
    // is unsigned, they fail the second. Either way they become '?'.
    for (char& ch : out)
        if (ch < 0x20 || ch > 0x7E)
            ch = '?';
    return out;
}

std::string InertControls(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (IsControlByte(ch))
            ch = '?';
    return out;
}

std::string NameCharacters(std::string_view value, std::string_view characters) {
    std::string names;
    const auto add = [&names](std::string_view name) {
        if (!names.empty())
            names += ", ";
        names += name;
    };
    for (const char ch : characters) {
        // Names follow the order of `characters`, not of `value`, and a character is named once
        // however often `value` holds it.
        if (value.find(ch) == std::string_view::npos)
            continue;
        if (ch == ' ')
            add("blank");
        else
            add(std::string("'") + ch + "'");
    }
    // Control bytes are named together, last, whether or not `characters` lists any.
    if (HasControlByte(value))
        add("control character");
    return names;
}

} // namespace seekmark
