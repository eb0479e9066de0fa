/*
 * Supplies the shared machinery of the command-line batches. A signal handler records the
 * interrupting signal in one flag, and every loop polls it through InterruptingSignal.
 * RunBatchFrame sets the real standard output aside and points descriptor 1 at standard error,
 * installs CatchInterrupts and runs a search that keeps the link-local alias. It then calls the
 * batch's work, puts the host, the signals and standard output back, and only then writes the
 * report. FollowUpSearch and ReadPassword are the pieces the work calls in between.
 */
#include "cli/batch_run_operations.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "cli/file_operations.h"
#include "cli/list_operations.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "platform/terminal_prompt.h"

namespace seekmark {

namespace {

// Set only by OnInterruptSignal; it holds the signal's number, or 0 while none has come. Nothing
// here resets it, so one signal stays visible for the rest of the run.
volatile std::sig_atomic_t g_interruptedBy = 0;

} // namespace

void OnInterruptSignal(int signal) {
    g_interruptedBy = signal;
}

int InterruptingSignal() {
    return g_interruptedBy;
}

// Keeps writing after a short write. A write cut off by a signal (EINTR) is retried, while an
// error or a zero-byte write gives false.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::size_t kPasswordFileLimit = 4096;

// A password from its file, or from a prompt on the terminal when no file is named.
std::optional<std::string> ReadPassword(const std::string& file, std::string_view prompt,
                                        const std::string& program) {
    // With no file named, the password is asked for on the terminal; if that fails, a message
    // explains how to pass the password instead.
    if (file.empty()) {
        auto typed = ReadSecretFromTerminal(prompt);
        if (!typed)
            std::fprintf(stderr,
                         "%s: no password: give --password-file FILE (- for standard input), or "
                         "run on a terminal to be asked\n",
                         program.c_str());
        return typed;
    }
    std::string error;
    auto read = ReadWholeFile(file, kPasswordFileLimit, error);
    if (!read) {
        std::fprintf(stderr, "%s: %s: %s\n", program.c_str(),
                     file == "-" ? "standard input" : file.c_str(), error.c_str());
        return std::nullopt;
    }
    // A file that others can read still yields the password, with a warning.
    if (read->othersCanRead)
        std::fputs(OthersCanReadWarning(program, "the password file", file).c_str(), stderr);
    return SecretOfFileText(std::move(read->text));
}

// Ends the program as the signal that interrupted it would have.
[[noreturn]] void EndByInterrupt() {
    // Puts back the default action and raises the signal so the exit status reports it; _Exit is
    // reached only if raising it did not end the process.
    std::signal(InterruptingSignal(), SIG_DFL);
    std::raise(InterruptingSignal());
    std::_Exit(kExitError);
}

// The cameras' wait after sending, as after the wizard's Submit (cut short by an interrupt), then
// one search as --list's.
FollowUpSearchResult FollowUpSearch(const CommandLine& command, int delayMs,
                                    const std::function<bool()>& interrupted,
                                    const std::string& program) {
    const std::string interruptedReason = "interrupted before the follow-up search ended";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    // Sleeps in 100 ms slices so an interrupt ends the wait within one slice; a 3000 ms delay is
    // at most 30 slices.
    while (!interrupted() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (interrupted())
        return {{}, interruptedReason};
    const HeadlessSearchResult after =
        RunHeadlessSearch(command, interrupted, AutoIpAliasAfterSearch::kKeep);
    if (!after.error.empty()) {
        std::fprintf(stderr, "%s: the follow-up search: %s\n", program.c_str(),
                     after.error.c_str());
        return {{}, "the follow-up search failed"};
    }
    // An interrupt may arrive while the search is finishing; its cameras are then dropped.
    if (interrupted())
        return {{}, interruptedReason};
    return {ListedCamerasOf(after.cameras), {}};
}

int RunBatchFrame(
    const CommandLine& command, const std::string& program,
    const std::function<std::optional<BatchRunOutcome>(
        std::span<const ListedCamera> listed, const std::function<bool()>& interrupted)>& work) {
    // Flushes first so that buffered text reaches the real standard output before descriptor 1 is
    // pointed at standard error; report keeps the real one for the final write.
    std::fflush(stdout);
    const int report = ::dup(STDOUT_FILENO);
    if (report < 0) {
        std::fprintf(stderr, "%s: cannot write the report\n", program.c_str());
        return kExitError;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    CatchInterrupts catching;
    const auto interrupted = [] { return InterruptingSignal() != 0; };
    // The temporary link-local address stays from the first search to the last check: cameras
    // that hold only a link-local address, or sit on another subnet, are reached through it by
    // the dry run, the sending and the verification alike.
    const auto restore = [&] {
        // The alias is removed while signals are still caught. Then the handlers are put back, and
        // stdout is flushed into standard error before descriptor 1 is restored and the copy
        // closed.
        RemoveAutoIpAlias(TheHostNetState());
        catching.Restore();
        std::fflush(stdout);
        ::dup2(report, STDOUT_FILENO);
        ::close(report);
    };

    const HeadlessSearchResult before =
        RunHeadlessSearch(command, interrupted, AutoIpAliasAfterSearch::kKeep);
    // A run ends here only when the flag confirms an interrupt, after restore and before anything
    // has been sent.
    if (before.interrupted && interrupted()) {
        restore();
        EndByInterrupt();
    }
    if (!before.error.empty()) {
        restore();
        std::fprintf(stderr, "%s: %s; nothing was sent\n", program.c_str(), before.error.c_str());
        return kExitError;
    }
    const std::vector<ListedCamera> listed = ListedCamerasOf(before.cameras);
    // An empty outcome means the work stopped for an interrupt.
    const std::optional<BatchRunOutcome> outcome = work(listed, interrupted);
    // Restoring before writing sends the report to the original standard output.
    restore();
    if (!outcome)
        EndByInterrupt();

    if (!WriteAll(STDOUT_FILENO, outcome->report)) {
        std::fprintf(stderr, "%s: cannot write the report\n", program.c_str());
        return kExitError;
    }
    std::fputs(outcome->summary.c_str(), stderr);
    // A signal that came while the work still produced an outcome ends the program only after the
    // report and the summary are out.
    if (InterruptingSignal() != 0)
        EndByInterrupt();
    return outcome->status;
}

} // namespace seekmark
