/*
 * Runs the command-line Wi-Fi batch. It reads and checks the plan and the optional key file,
 * merges the keys into the plan, and reads the login password. It then hands RunBatchFrame a
 * callback that does the dry run and, unless --dry-run is set, the apply step. Every failure
 * before RunBatchFrame is written to standard error ending in "nothing was sent" and returns
 * kExitError. The callback's rows become the report in the chosen format and a one-line summary.
 */
#include "cli/wifi_command_operations.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>
#ifdef _WIN32
#include <io.h>
#endif

#include "cli/batch_run_operations.h"
#include "cli/file_operations.h"
#include "cli/list_operations.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "lan/batch_check.h"
#include "lan/batch_plan.h"
#include "wireless/wifi_batch_operations.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

namespace {

// Paths in messages are shown this way because "-" means standard input to ReadWholeFile.
std::string Shown(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

// kLines breaks out of the switch, so the line format is what is left after it.
std::string WifiReport(const CommandLine& command, std::span<const WifiBatchRow> rows) {
    switch (command.format) {
    case ListFormat::kCsv:
        return FormatWifiBatchCsv(rows);
    case ListFormat::kJson:
        return FormatWifiBatchJson(rows);
    case ListFormat::kLines:
        break;
    }
    return FormatWifiBatchLines(rows);
}

// The plan with its keys, or nothing when a file could not be read or was refused (the reason is
// on standard error).
std::optional<WifiPlan> ReadWifiPlan(const BatchArguments& arguments, const std::string& program) {
    std::string error;
    const auto file = ReadWholeFile(arguments.planPath, kMaxPlanFileBytes, error);
    if (!file) {
        std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(),
                     Shown(arguments.planPath).c_str(), error.c_str());
        return std::nullopt;
    }
    WifiPlanParseResult parsed = ParseWifiPlan(file->text);
    if (!parsed.plan) {
        std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(),
                     Shown(arguments.planPath).c_str(), DescribePlanError(parsed.error).c_str());
        return std::nullopt;
    }
    WifiPlan plan = std::move(*parsed.plan);
    // The plan gets the others-can-read warning only when some entry carries a key; a plan whose
    // entries have none gets no warning, however readable it is.
    const bool holdsKeys = std::any_of(plan.entries.begin(), plan.entries.end(),
                                       [](const WifiPlanEntry& e) { return e.key.has_value(); });
    if (file->othersCanRead && holdsKeys)
        std::fputs(OthersCanReadWarning(program, "the plan, which holds keys,", arguments.planPath)
                       .c_str(),
                   stderr);

    WifiKeys keys;
    if (!arguments.keyFile.empty()) {
        const auto keyFile = ReadWholeFile(arguments.keyFile, kMaxPlanFileBytes, error);
        if (!keyFile) {
            std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(),
                         Shown(arguments.keyFile).c_str(), error.c_str());
            return std::nullopt;
        }
        // The key file, unlike the plan, is warned about whenever others can read it, without
        // looking at what it holds.
        if (keyFile->othersCanRead)
            std::fputs(OthersCanReadWarning(program, "the key file", arguments.keyFile).c_str(),
                       stderr);
        WifiKeysParseResult read = ParseWifiKeyFile(keyFile->text);
        if (!read.keys) {
            std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(),
                         Shown(arguments.keyFile).c_str(), DescribePlanError(read.error).c_str());
            return std::nullopt;
        }
        keys = std::move(*read.keys);
    }
    // Keys are applied even when no key file was given, from an empty WifiKeys. The error's
    // inKeyFile says which file the message should name.
    if (const auto keyError = ApplyWifiKeys(plan, keys)) {
        const std::string& where = keyError->inKeyFile ? arguments.keyFile : arguments.planPath;
        std::fprintf(stderr, "%s: %s: %s; nothing was sent\n", program.c_str(),
                     Shown(where).c_str(), DescribePlanError(keyError->error).c_str());
        return std::nullopt;
    }
    return plan;
}

} // namespace

int RunWifiBatch(const CommandLine& command, const std::string& program) {
    const BatchArguments& arguments = command.batch;
    const std::optional<WifiPlan> plan = ReadWifiPlan(arguments, program);
    if (!plan)
        return kExitError;
    BatchLogin login;
    login.userName = arguments.userName;
    // The password is read only after the plan is accepted, so a bad plan never prompts. The
    // prompt names the user from the command line.
    auto password = ReadPassword(arguments.passwordFile,
                                 "Current password of " + arguments.userName + ": ", program);
    if (!password)
        return kExitError;
    login.password = std::move(*password);

    return RunBatchFrame(
        command, program,
        [&](std::span<const ListedCamera> listed,
            const std::function<bool()>& interrupted) -> std::optional<BatchRunOutcome> {
            // The dry run always runs, also before a real apply, because its rows are what
            // ApplyWifiBatch works from.
            std::vector<WifiBatchRow> rows =
                DryRunWifiBatch(*plan, listed, login, SystemWifiProbeHooks());
            // An interruption during the dry run ends the run with no outcome, before the apply
            // step.
            if (interrupted())
                return std::nullopt;
            if (!arguments.dryRun) {
                WifiApplyHooks hooks = SystemWifiApplyHooks();
                hooks.stopRequested = interrupted;
                hooks.announceWait = [&program](const std::string& notice) {
                    std::fprintf(stderr, "%s: %s\n", program.c_str(), notice.c_str());
                };
                // The search after the wait goes through FollowUpSearch with the same command and
                // interruption flag.
                hooks.search = [&] { return FollowUpSearch(command, 0, interrupted, program); };
                rows = ApplyWifiBatch(std::move(rows), hooks);
            }
            // A zero from WifiBatchExitStatus maps to kExitFound, anything else to kExitNoneFound;
            // the summary is given its own line break.
            return BatchRunOutcome{
                WifiBatchExitStatus(rows, arguments.dryRun) == 0 ? kExitFound : kExitNoneFound,
                WifiReport(command, rows), WifiBatchSummary(rows) + "\n"};
        });
}

} // namespace seekmark
