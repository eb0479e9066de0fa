#pragma once
// Starting system commands the way the program needs them: detached, output discarded, never
// waited for, results ignored. A failing command leaves no trace in the program.

#include <string>
#include <vector>

namespace seekmark {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual void SpawnDetached(const std::vector<std::string>& argv) = 0;
};

// The runner in use: the real one, or one that only records when the environment variable
// SEEKMARK_RECORD_COMMANDS names a file (tests and the demo, which must never touch the host's
// firewall), each command as one line of its arguments separated by tabs.
CommandRunner& TheCommandRunner();

// Tests put their own runner in place; nullptr restores the default.
void SetCommandRunner(CommandRunner* runner);

} // namespace seekmark
