#pragma once
// Base64 for the HTTP Basic credentials the cameras accept.

#include <optional>
#include <string>
#include <string_view>

namespace seekmark {

// Encodes every byte of `bytes` with the standard alphabet (A-Z a-z 0-9 + /) and "=" padding,
// with no line breaks. Bytes are taken as unsigned, so text in a single-byte code page encodes
// exactly as the camera's own decoder expects.
std::string Base64EncodeBytes(std::string_view bytes);

// Encodes the NUL-terminated text `text`. An absent text (nullptr) gives an absent result rather
// than an empty one, so a caller can tell "no credentials" from "empty credentials".
std::optional<std::string> Base64Encode(const char* text);

} // namespace seekmark
