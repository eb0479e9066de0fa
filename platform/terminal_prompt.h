#pragma once
// Asking the person at the terminal for a secret, such as a camera's password, without showing
// what is typed.

#include <optional>
#include <string>
#include <string_view>

namespace seekmark {

// Writes `prompt` to the process's controlling terminal, reads one line from it with echo off
// and gives it back without its line end (nothing else is taken off); echo is restored before
// returning. Nothing when the process has no controlling terminal or the read fails (end of input
// included). Reads at most 4096 bytes.
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt);

} // namespace seekmark
