#pragma once
// The program's command line: without options of ours it opens the window; `--list` searches
// once without a window and prints what answered. Parsing and the texts shown are here; running
// the search is in list_operations.h.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lan/batch_plan.h"

namespace seekmark {

enum class ListFormat { kLines, kCsv, kJson };

// What `--apply`, `--set` and `--wifi-apply` take besides the search's options.
struct BatchArguments {
    std::string planPath;              // --apply PLAN or --wifi-apply PLAN; "-": standard input
    std::optional<PlanEntry> setEntry; // --set MAC with its settings
    bool dryRun = false;
    std::string userName = "admin"; // --user, as typed
    std::string passwordFile;       // "-": standard input; empty: a prompt on the terminal
    std::string newPasswordFile;    // empty: passwords stay as they are
    std::string keyFile;            // --wifi-apply's keys; "-": standard input; empty: none
};

struct CommandLine {
    enum class Action {
        kWindow,
        kList,
        kApply,
        kSet,
        kWifiApply,
        kHelp,
        kVersion
    } action = Action::kWindow;
    ListFormat format = ListFormat::kLines;
    int timeoutSeconds = 5;    // the window's listening time
    std::string interfaceName; // empty: every interface that is up with an IPv4 address
    BatchArguments batch;
};

inline constexpr int kMaxTimeoutSeconds = 3600;

// Exit statuses of the command line.
inline constexpr int kExitFound = 0;
inline constexpr int kExitNoneFound = 1;
inline constexpr int kExitError = 2;

struct ParsedCommandLine {
    CommandLine command;
    std::string error; // one line, without the program's name; empty when parsed
};

// `arguments` without the program's name. Without any option of ours the window opens and the
// arguments are left to the toolkit (it has options of its own, such as -platform). As soon as
// one of ours is present, every argument must be one of ours.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments);

// Whether the window can be shown: a display to connect to for the toolkit's platform, named by
// QT_QPA_PLATFORM (a ';'-separated list of platforms tried in turn), else X11 or Wayland.
// `environment` reads a variable (nothing when unset).
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;
bool HasDisplay(const EnvironmentReader& environment, std::span<const std::string> arguments);

// A password file's text as the password: one line end at its very end ("\n" or "\r\n", as an
// editor or `echo` leaves it) is not part of it; nothing else is taken off.
std::string SecretOfFileText(std::string text);

// `--help`'s text, for `program` as it was started; `withWindow` false for a build that has the
// command line only.
std::string UsageText(std::string_view program, bool withWindow = true);
// `--version`'s line.
std::string VersionText();

// What `--list` saw when no camera answered, for standard error.
struct SearchObservations {
    // The interfaces that were up with an IPv4 address, and of them those the request left.
    std::vector<std::string> upInterfaces;
    std::vector<std::string> broadcastInterfaces;
    // Datagrams that reached the socket but could not be a camera's reply (too short to carry
    // one, or too long for the protocol's buffer).
    int strayDatagrams = 0;
    // Active host firewalls that may drop the replies, by name ("firewalld", "ufw").
    std::vector<std::string> activeFirewalls;
};

// Several lines, each ending in a line break.
std::string ExplainNoCameraFound(const SearchObservations& seen);

// Whether ufw is switched on, from its configuration file's text (ENABLED=yes).
bool UfwEnabledIn(std::string_view ufwConf);

} // namespace seekmark
