#pragma once
// Fixed-width text fields of records and wire messages: NUL-padded, no terminator when full.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace seekmark {

// The text up to the first NUL, never past the field.
template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N};
}

// Stores `text` cut to the field's width and pads the rest with NULs.
template <std::size_t N> void SetFieldText(char (&field)[N], std::string_view text) {
    const std::size_t n = std::min(N, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

template <std::size_t N> bool FieldEquals(const char (&field)[N], std::string_view text) {
    return FieldText(field) == text;
}

} // namespace seekmark
