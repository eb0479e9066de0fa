#pragma once
// Small text helpers for parsing requests and settings.

#include <optional>
#include <string>
#include <string_view>

namespace seekmark::camsim {

// `s` without the characters of `blanks` at either end.
inline std::string_view Trim(std::string_view s, std::string_view blanks = " \t") {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

inline char LowerAscii(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

inline std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = LowerAscii(ch);
    return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

inline bool ContainsIgnoringCase(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, needle.size()), needle))
            return true;
    return false;
}

// Calls `onHeader(name, value)`, both trimmed, for each "Name: value" line of `headers` (the
// part of a request head after its request line, lines ended by CR LF). Returns false at the
// first line without a colon.
template <typename OnHeader> bool ForEachHeader(std::string_view headers, OnHeader&& onHeader) {
    while (!headers.empty()) {
        const auto end = headers.find("\r\n");
        const auto line = headers.substr(0, end);
        headers = end == std::string_view::npos ? "" : headers.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        onHeader(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

// Standard Base64 with "=" padding; nothing for text that is not exactly that.
inline std::optional<std::string> Base64Decode(std::string_view text) {
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z')
            return ch - 'A';
        if (ch >= 'a' && ch <= 'z')
            return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9')
            return ch - '0' + 52;
        if (ch == '+')
            return 62;
        if (ch == '/')
            return 63;
        return -1;
    };
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        unsigned group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char ch = text[i + k];
            if (ch == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int v = value(ch);
            if (v < 0 || padding > 0)
                return std::nullopt;
            group = (group << 6) | static_cast<unsigned>(v);
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(group & 0xFF);
    }
    return out;
}

} // namespace seekmark::camsim
