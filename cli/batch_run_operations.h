#pragma once
// What the command line's batches (`--apply`, `--set`, `--wifi-apply`) and `--list` share: the
// signals that end a run caught until the host is put back, writing a report whole, the password
// from its file or a prompt, and the search before and after sending.

#include <csignal>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/found_cameras.h"
#include "lan/batch_operations.h"
#include "lan/batch_result.h"

namespace seekmark {

// The signal that asked the program to end while CatchInterrupts was in place; 0 for none.
int InterruptingSignal();

// Records the signal for InterruptingSignal.
void OnInterruptSignal(int signal);

// From construction until Restore (or destruction), the signals that ask the program to end
// (Ctrl+C and its kin) only set InterruptingSignal, so that the running operation can undo what
// it changed on the host before the program ends as the signal would have ended it.
class CatchInterrupts {
public:
    CatchInterrupts() {
#ifdef _WIN32
        // Windows has no sigaction: Ctrl+C and Ctrl+Break reach the program as SIGINT and
        // SIGBREAK. The runtime puts the default back before it calls the handler: a second
        // Ctrl+C ends the program at once.
        for (std::size_t i = 0; i < kCount; ++i)
            previous_[i] = std::signal(kSignals[i], OnInterruptSignal);
#else
        struct sigaction action {};
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kCount; ++i)
            sigaction(kSignals[i], &action, &previous_[i]);
#endif
    }
    ~CatchInterrupts() {
        Restore();
    }
    CatchInterrupts(const CatchInterrupts&) = delete;
    CatchInterrupts& operator=(const CatchInterrupts&) = delete;

    void Restore() {
        if (restored_)
            return;
        restored_ = true;
        for (std::size_t i = 0; i < kCount; ++i) {
#ifdef _WIN32
            std::signal(kSignals[i], previous_[i]);
#else
            sigaction(kSignals[i], &previous_[i], nullptr);
#endif
        }
    }

private:
#ifdef _WIN32
    static constexpr std::size_t kCount = 2;
    static constexpr int kSignals[kCount] = {SIGINT, SIGBREAK};
    void (*previous_[kCount])(int) = {};
#else
    static constexpr std::size_t kCount = 3;
    static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[kCount] = {};
#endif
    bool restored_ = false;
};

// Ends the program as the signal that interrupted it would have.
[[noreturn]] void EndByInterrupt();

// Writes all of `text` to `fd`; false when it could not.
bool WriteAll(int fd, const std::string& text);

// A password from its file (FILE, or "-" for standard input), or from a prompt on the terminal
// when no file is named. Nothing, with the reason on standard error, when there is none.
std::optional<std::string> ReadPassword(const std::string& file, std::string_view prompt,
                                        const std::string& program);

// The cameras' wait after sending (cut short by an interrupt), then one search as --list's that
// keeps the temporary link-local address.
FollowUpSearchResult FollowUpSearch(const CommandLine& command, int delayMs,
                                    const std::function<bool()>& interrupted,
                                    const std::string& program);

// What a batch's work hands back to RunBatchFrame: the exit status, the report for standard
// output and the summary line for standard error (with its line end).
struct BatchRunOutcome {
    int status = kExitError;
    std::string report;
    std::string summary;
};

// The frame of every batch run: standard output set aside for the report (the host-network
// operations' diagnostic lines go to standard error meanwhile), the signals that end a run
// caught, and one search that keeps the temporary link-local address; then `work` with the
// cameras it listed (nothing from it: an interrupt came, and the program ends as the signal
// would have ended it, once the host is put back). The address is removed, the signals and
// standard output put back, and the report written whole before the summary. Returns the exit
// status.
int RunBatchFrame(
    const CommandLine& command, const std::string& program,
    const std::function<std::optional<BatchRunOutcome>(
        std::span<const ListedCamera> listed, const std::function<bool()>& interrupted)>& work);

} // namespace seekmark
