#pragma once
// The command line's entry from main(), before anything of the window exists.

#include <optional>

namespace seekmark {

// Handles the options of the command line (command_line.h). Returns the exit status when the
// program should end without a window; nothing when the window should open.
std::optional<int> RunCommandLine(int argc, char** argv);

} // namespace seekmark
