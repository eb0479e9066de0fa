#pragma once
// Why a text a person wrote (a plan file) could not be read: the line it went wrong on and what
// was wrong there.

#include <string>

namespace seekmark {

struct TextReadError {
    int line = 0;        // 1 for the first line; 0 when the error is not of one line
    std::string message; // one line, without the line number
    bool operator==(const TextReadError&) const = default;
};

} // namespace seekmark
