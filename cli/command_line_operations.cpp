/*
 * Turns the parsed command line into the program's work: help and version text go to standard
 * output, --list runs one search without a window and prints what answered, --apply and --set load
 * a plan and the passwords and hand a per-search step to RunBatchFrame, and --wifi-apply goes to
 * RunWifiBatch. The errors reported here go to standard error behind the program's name and end
 * with a status from command_line.h. Only when no option of ours was given and a display is found
 * does RunCommandLine return nothing, leaving the arguments to the window's toolkit.
 */
#include "cli/command_line_operations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif
#include <vector>

#include "cli/batch_run_operations.h"
#include "cli/command_line.h"
#include "cli/file_operations.h"
#include "cli/list_operations.h"
#include "cli/wifi_command_operations.h"
#include "discovery/device_export.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "lan/batch_check.h"
#include "lan/batch_operations.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "platform/terminal_prompt.h"

namespace seekmark {

namespace {

#ifdef _WIN32
// Passed to UsageText so that `--help` describes the window only in a build that has one.
constexpr bool kHasWindow = false; // the Windows build has the command line only
#else
constexpr bool kHasWindow = true;
#endif

// The name messages use: argv[0] without its directories, e.g. "/usr/bin/seekmark" gives
// "seekmark", and on Windows "C:\tools\seekmark.exe" gives "seekmark.exe". A missing or empty
// argv[0] falls back to "Seekmark".
std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || !argv[0] || !*argv[0])
        return "Seekmark";
    const std::string path = argv[0];
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// CSV and JSON come from the export formatters; the default format is one FormatDeviceLine per
// row, each ending in a line break, so no rows give an empty text.
std::string Listing(const CommandLine& command, const CameraList& cameras) {
    const std::vector<ExportedCamera> sorted = cameras.Rows();
    switch (command.format) {
    case ListFormat::kCsv:
        return FormatCsv(sorted);
    case ListFormat::kJson:
        return FormatJson(sorted);
    case ListFormat::kLines:
        break;
    }
    std::string text;
    for (const ExportedCamera& camera : sorted)
        text += FormatDeviceLine(*camera.device) + '\n';
    return text;
}

int RunList(const CommandLine& command, const std::string& program) {
    // The host-network operations write their diagnostic lines to standard output; here that
    // is the listing's, which scripts read. They go to standard error for the search's length.
    std::fflush(stdout);
    // A copy of the real standard output is kept so it can be put back after the search; if even
    // the copy fails, nothing is searched.
    const int listing = ::dup(STDOUT_FILENO);
    if (listing < 0) {
        std::fprintf(stderr, "%s: cannot write the listing\n", program.c_str());
        return kExitError;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // An interrupted search still removes the temporary address before the program ends.
    CatchInterrupts catching;
    const HeadlessSearchResult result =
        RunHeadlessSearch(command, [] { return InterruptingSignal() != 0; });
    // The earlier signal handling is restored as soon as the search returns, before the listing is
    // written.
    catching.Restore();
    // Whatever the search left in stdio's buffer must still go to standard error, so it is flushed
    // before descriptor 1 is pointed back at the listing; otherwise those diagnostics would end up
    // inside it.
    std::fflush(stdout);
    ::dup2(listing, STDOUT_FILENO);
    ::close(listing);

    // Re-raised only when the search stopped for a signal that was actually recorded; the return
    // after raise is reached only if the signal's default action does not end the process.
    if (result.interrupted && InterruptingSignal() != 0) {
        // End as the signal would have ended the program, now that the address is gone.
        std::signal(InterruptingSignal(), SIG_DFL);
        std::raise(InterruptingSignal());
        return kExitError;
    }
    // A failed search ends before anything is written to standard output, so scripts see no
    // partial listing.
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), result.error.c_str());
        return kExitError;
    }
    // The listing is written before the check for no cameras, so an empty search still writes
    // whatever the format gives for no rows, then explains itself on standard error and exits with
    // status 1.
    if (!WriteAll(STDOUT_FILENO, Listing(command, result.cameras))) {
        std::fprintf(stderr, "%s: cannot write the listing\n", program.c_str());
        return kExitError;
    }
    if (result.cameras.Count() == 0) {
        std::fputs(ExplainNoCameraFound(result.seen).c_str(), stderr);
        return kExitNoneFound;
    }
    return kExitFound;
}

// Chooses the batch report's format the same way Listing chooses the listing's.
std::string BatchReport(const CommandLine& command, std::span<const BatchRow> rows) {
    switch (command.format) {
    case ListFormat::kCsv:
        return FormatBatchCsv(rows);
    case ListFormat::kJson:
        return FormatBatchJson(rows);
    case ListFormat::kLines:
        break;
    }
    return FormatBatchLines(rows);
}

// Counts rows per status in this fixed order, skips statuses with none, and joins the rest with
// commas; e.g. two Done rows and one Refused row give "2 <Done's text>, 1 <Refused's text>" and a
// line break, and no rows give just the line break.
std::string BatchSummary(std::span<const BatchRow> rows) {
    std::string text;
    for (BatchStatus status :
         {BatchStatus::Ready, BatchStatus::Done, BatchStatus::NotTaken, BatchStatus::Refused,
          BatchStatus::NotFound, BatchStatus::Sent, BatchStatus::NotConfirmed}) {
        const auto count = std::count_if(
            rows.begin(), rows.end(), [status](const BatchRow& r) { return r.status == status; });
        if (count == 0)
            continue;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " +
                std::string(BatchStatusText(status));
    }
    return text + "\n";
}

// --apply and --set: read the plan and the passwords, search, check, send, search again,
// verify, report.
int RunBatch(const CommandLine& command, const std::string& program) {
    const BatchArguments& arguments = command.batch;
    BatchPlan plan;
    // Any failure to read or parse the plan returns before a password is asked for or a search
    // runs, which is why both messages can say nothing was sent.
    if (command.action == CommandLine::Action::kApply) {
        const std::string shown = arguments.planPath == "-" ? "standard input" : arguments.planPath;
        std::string error;
        const auto file = ReadWholeFile(arguments.planPath, kMaxPlanFileBytes, error);
        if (!file) {
            std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(), shown.c_str(),
                         error.c_str());
            return kExitError;
        }
        PlanParseResult parsed = ParsePlan(file->text);
        if (!parsed.plan) {
            std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(), shown.c_str(),
                         DescribePlanError(parsed.error).c_str());
            return kExitError;
        }
        plan = std::move(*parsed.plan);
        // The warning needs both conditions: a plan readable by group or others only matters when
        // some entry carries a password or a new password.
        const bool holdsPasswords =
            std::any_of(plan.entries.begin(), plan.entries.end(),
                        [](const PlanEntry& e) { return e.password || e.newPassword; });
        if (file->othersCanRead && holdsPasswords)
            std::fputs(OthersCanReadWarning(program, "the plan, which holds passwords,",
                                            arguments.planPath)
                           .c_str(),
                       stderr);
    } else {
        // --set makes a plan of one entry, relying on the parser having filled setEntry for that
        // action.
        plan.entries.push_back(*arguments.setEntry);
    }

    BatchLogin login;
    login.userName = arguments.userName;
    // The shared current password is read only when some entry lacks its own, so a plan whose
    // every entry carries a password needs neither a file nor a prompt.
    const bool needPassword = std::any_of(plan.entries.begin(), plan.entries.end(),
                                          [](const PlanEntry& e) { return !e.password; });
    if (needPassword) {
        auto password = ReadPassword(arguments.passwordFile,
                                     "Current password of " + arguments.userName + ": ", program);
        if (!password)
            return kExitError;
        login.password = std::move(*password);
    }
    if (!arguments.newPasswordFile.empty()) {
        // The new password is read without prompt text, and only when --new-password-file was
        // given.
        auto newPassword = ReadPassword(arguments.newPasswordFile, {}, program);
        if (!newPassword)
            return kExitError;
        login.newPassword = std::move(*newPassword);
    }

    // The step receives the cameras the search listed and a test for interruption; it returns
    // nothing when interrupted after the check, so no report or status is produced for that run.
    return RunBatchFrame(
        command, program,
        [&](std::span<const ListedCamera> listed,
            const std::function<bool()>& interrupted) -> std::optional<BatchRunOutcome> {
            // Every run starts with the dry-run check, so --dry-run and a real run judge the
            // cameras the same way before anything is sent.
            std::vector<BatchRow> rows = DryRunBatch(plan, listed, login, SystemBatchProbeHooks());
            if (interrupted())
                return std::nullopt;
            int status = kExitError;
            if (arguments.dryRun) {
                const bool allReady = std::all_of(rows.begin(), rows.end(), [](const BatchRow& r) {
                    return r.status == BatchStatus::Ready;
                });
                // Status 0 only when every row is Ready, else 1; an empty plan counts as all
                // Ready.
                status = allReady ? kExitFound : kExitNoneFound;
            } else {
                BatchApplyHooks hooks;
                hooks.send = SystemBatchSendHooks(command.interfaceName);
                // The search after sending uses the same options, interruption test and program
                // name as the first; the delay is in milliseconds.
                hooks.followUpSearch = [&](int delayMs) {
                    return FollowUpSearch(command, delayMs, interrupted, program);
                };
                hooks.checkLogin = SystemBatchProbeHooks().checkLogin;
                rows = ApplyBatch(std::move(rows), hooks);
                // BatchExitStatus's 0 maps to kExitFound and any other value to kExitNoneFound, so
                // this step itself never yields kExitError.
                status = BatchExitStatus(rows) == 0 ? kExitFound : kExitNoneFound;
            }
            return BatchRunOutcome{status, BatchReport(command, rows), BatchSummary(rows)};
        });
}

} // namespace

std::optional<int> RunCommandLine(int argc, char** argv) {
    // argv[0] is skipped when present; with argc 0 the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string program = ProgramName(argc, argv);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), parsed.error.c_str(),
                     program.c_str());
        return kExitError;
    }
    switch (parsed.command.action) {
    case CommandLine::Action::kHelp:
        // A help or version text that cannot be written fully ends with kExitError.
        return WriteAll(STDOUT_FILENO, UsageText(program, kHasWindow)) ? kExitFound : kExitError;
    case CommandLine::Action::kVersion:
        return WriteAll(STDOUT_FILENO, VersionText()) ? kExitFound : kExitError;
    case CommandLine::Action::kList:
        return RunList(parsed.command, program);
    case CommandLine::Action::kApply:
    case CommandLine::Action::kSet:
        return RunBatch(parsed.command, program);
    case CommandLine::Action::kWifiApply:
        return RunWifiBatch(parsed.command, program);
    case CommandLine::Action::kWindow:
        break;
    }
#ifdef _WIN32
    // The Windows build has the command line only.
    std::fprintf(stderr,
                 "%s: the window is not available on Windows yet; to list the cameras, run "
                 "%s --list\n\n%s",
                 program.c_str(), program.c_str(), UsageText(program, kHasWindow).c_str());
    return kExitError;
#else
    // Reads the real environment for HasDisplay, which also gets the arguments the toolkit will
    // see.
    const auto environment = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Returning nothing tells main to open the window, with the arguments left to the toolkit.
    if (HasDisplay(environment, arguments))
        return std::nullopt;
    std::fprintf(stderr,
                 "%s: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "to list the cameras without one, run %s --list\n\n%s",
                 program.c_str(), program.c_str(), UsageText(program).c_str());
    return kExitError;
#endif
}

} // namespace seekmark
