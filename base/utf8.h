#pragma once
// UTF-8 as files and terminals carry it: checking it, writing a code point, and the byte order
// mark some editors put first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace seekmark {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

// Appends code point `cp` (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t cp);

// `text` without a leading UTF-8 byte order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

// The characters of a UTF-8 text, not its bytes: what a person typed into a field.
std::size_t Utf8CharacterCount(std::string_view text);

} // namespace seekmark
