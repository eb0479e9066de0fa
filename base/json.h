#pragma once
// JSON as the program reads and writes it: reading an array of flat objects whose values are
// strings or null (a plan), and writing a string literal.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_read_error.h"

namespace seekmark {

// One object's values by key, as read; a null value is absent.
using JsonFields = std::map<std::string, std::string, std::less<>>;

// What an array of objects may hold, and how its messages name the things it lists.
struct JsonObjectRules {
    std::function<bool(std::string_view key)> isKnownKey;
    std::string knownKeys;  // for the message on an unknown key: "mac, mode, ip"
    std::size_t maxObjects; // one more is refused with `tooMany`
    std::string tooMany;
    std::string item = "camera"; // "the array of cameras", "a camera's object"
};

// Reads `text` whole: one array of objects, each with its line. Refused, naming the line: any
// other shape, an unknown or repeated key, a value other than a string or null, a bad escape or
// surrogate, a control character in a string, text after the array.
std::optional<TextReadError> ReadJsonObjects(std::string_view text, const JsonObjectRules& rules,
                                             std::vector<std::pair<int, JsonFields>>& objects);

// A JSON string literal (with its quotes) for Latin-1 text: quote, backslash and every control
// character (C0, DEL, C1) escaped, everything else as UTF-8.
std::string JsonString(std::string_view latin1);

} // namespace seekmark
