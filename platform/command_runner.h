#pragma once
// Starting system commands the way the program needs them: output discarded, results ignored. A
// failing command leaves no trace in the program.

#include <string>
#include <vector>

namespace seekmark {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Starts the command and returns at once; it is never waited for. (The real runner reaps it
    // on a thread of its own, which the end of the run joins without waiting for the command.)
    virtual void SpawnDetached(const std::vector<std::string>& argv) = 0;
    // Runs the command and returns when it has ended (for a worker thread that runs commands in
    // order), or, for the real runner, once StopWaitingForCommands was called. A runner that only
    // records commands records it as SpawnDetached does.
    virtual void RunToEnd(const std::vector<std::string>& argv) { SpawnDetached(argv); }
};

// Writes each command to a file instead of running it, as one line of its arguments separated by
// tabs (a line break inside an argument written as "\n"); with an empty path it only drops them.
class RecordingCommandRunner final : public CommandRunner {
public:
    explicit RecordingCommandRunner(std::string path) : path_(std::move(path)) {}
    void SpawnDetached(const std::vector<std::string>& argv) override;

private:
    std::string path_;
};

// The runner in use: the real one unless a runner was put in place. The program itself has no
// switch that changes it; test and demo builds of the program put a recorder in place from their
// own code (tools/demo/simnet_seams.cpp), so that they never touch the host's firewall.
CommandRunner& TheCommandRunner();

// Puts a runner in place; nullptr restores the real one.
void SetCommandRunner(CommandRunner* runner);

// For the end of the run: every wait of the real runner for a command returns now, and every
// later one at once; the commands run on without being waited for. The threads that wait are
// joined when the runner is destroyed, at exit, which this makes prompt.
void StopWaitingForCommands();

} // namespace seekmark
