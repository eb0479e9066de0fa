#include "cli/command_line_operations.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/command_line.h"
#include "cli/list_operations.h"
#include "discovery/device_export.h"

namespace seekmark {

namespace {

volatile std::sig_atomic_t g_interruptedBy = 0;

void OnInterrupt(int signal) {
    g_interruptedBy = signal;
}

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

std::string Listing(const CommandLine& command, const FoundCameras& cameras) {
    const std::vector<ExportedCamera> sorted = cameras.SortedByTitle();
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
    const int listing = ::dup(STDOUT_FILENO);
    if (listing < 0) {
        std::fprintf(stderr, "%s: cannot write the listing\n", program.c_str());
        return kExitError;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // An interrupted search still removes the temporary address before the program ends.
#ifdef _WIN32
    // Windows has no sigaction: Ctrl+C and Ctrl+Break reach the program as SIGINT and SIGBREAK.
    const int signals[2] = {SIGINT, SIGBREAK};
    void (*previous[2])(int);
    for (int i = 0; i < 2; ++i)
        previous[i] = std::signal(signals[i], OnInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[3];
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &action, &previous[i]);
#endif

    const HeadlessSearchResult result =
        RunHeadlessSearch(command, [] { return g_interruptedBy != 0; });

#ifdef _WIN32
    for (int i = 0; i < 2; ++i)
        std::signal(signals[i], previous[i]);
#else
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &previous[i], nullptr);
#endif
    std::fflush(stdout);
    ::dup2(listing, STDOUT_FILENO);
    ::close(listing);

    if (result.interrupted && g_interruptedBy != 0) {
        // End as the signal would have ended the program, now that the address is gone.
        std::signal(g_interruptedBy, SIG_DFL);
        std::raise(g_interruptedBy);
        return kExitError;
    }
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), result.error.c_str());
        return kExitError;
    }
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

} // namespace

std::optional<int> RunCommandLine(int argc, char** argv) {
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
        return WriteAll(STDOUT_FILENO, UsageText(program)) ? kExitFound : kExitError;
    case CommandLine::Action::kVersion:
        return WriteAll(STDOUT_FILENO, VersionText()) ? kExitFound : kExitError;
    case CommandLine::Action::kList:
        return RunList(parsed.command, program);
    case CommandLine::Action::kWindow:
        break;
    }
#ifdef _WIN32
    // The Windows build has the command line only.
    std::fprintf(stderr,
                 "%s: the window is not available on Windows yet; to list the cameras, run "
                 "%s --list\n\n%s",
                 program.c_str(), program.c_str(), UsageText(program).c_str());
    return kExitError;
#else
    const auto environment = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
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
