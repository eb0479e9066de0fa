// The command line: which arguments open the window, list, or are refused; whether there is a
// display for the window; what a search that found nothing says.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_options.h"

namespace seekmark {
namespace {

using Action = CommandLine::Action;

// Builds the command a row expects. Its defaults match what the parser gives when an option is
// absent: lines format, 5 seconds, no interface.
CommandLine Expected(Action action, ListFormat format = ListFormat::kLines, int timeout = 5,
                     std::string interfaceName = "") {
    CommandLine command;
    command.action = action;
    command.format = format;
    command.timeoutSeconds = timeout;
    command.interfaceName = std::move(interfaceName);
    return command;
}

// Rows cover the defaults, repeated and reordered options, both value forms, and the help and
// version actions; -h after --list still yields help.
TEST(CliCommandLine, AcceptedArguments) {
    const struct {
        std::vector<std::string> arguments;
        CommandLine expected;
    } rows[] = {
        {{}, Expected(Action::kWindow)},
        // The toolkit's own options are left to it.
        {{"-platform", "offscreen"}, Expected(Action::kWindow)},
        {{"--list"}, Expected(Action::kList)},
        {{"--list", "--json"}, Expected(Action::kList, ListFormat::kJson)},
        {{"--csv", "--list"}, Expected(Action::kList, ListFormat::kCsv)},
        {{"--list", "--json", "--json"}, Expected(Action::kList, ListFormat::kJson)},
        {{"--list", "--timeout", "12"}, Expected(Action::kList, ListFormat::kLines, 12)},
        {{"--list", "--timeout=1"}, Expected(Action::kList, ListFormat::kLines, 1)},
        {{"--list", "--timeout", "3600"}, Expected(Action::kList, ListFormat::kLines, 3600)},
        {{"--list", "--interface", "eth0"}, Expected(Action::kList, ListFormat::kLines, 5, "eth0")},
        {{"--interface=br-lan.5", "--list", "--csv", "--timeout=2"},
         Expected(Action::kList, ListFormat::kCsv, 2, "br-lan.5")},
        {{"--help"}, Expected(Action::kHelp)},
        {{"--list", "-h"}, Expected(Action::kHelp)},
        {{"--version"}, Expected(Action::kVersion)},
    };
    // The arguments, joined with spaces, label each row in a failure.
    for (const auto& row : rows) {
        std::string shown;
        for (const std::string& a : row.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const ParsedCommandLine parsed = ParseCommandLine(row.arguments);
        // ASSERT stops the whole test at the first row that is refused.
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.command.action, row.expected.action);
        EXPECT_EQ(parsed.command.format, row.expected.format);
        EXPECT_EQ(parsed.command.timeoutSeconds, row.expected.timeoutSeconds);
        EXPECT_EQ(parsed.command.interfaceName, row.expected.interfaceName);
    }
}

// Timeouts must be whole seconds from 1 to 3600. The argument after --timeout is taken as its
// value, so --json there is refused as a number rather than read as an option. Interface names are
// refused when empty, when they hold / or :, or at 16 characters.
TEST(CliCommandLine, RefusedArgumentsSayWhy) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } rows[] = {
        {{"--list", "--json", "--csv"}, "--json and --csv exclude each other"},
        {{"--json"}, "--json is an option of --list, --apply, --set or --wifi-apply"},
        {{"--timeout", "5"}, "--timeout is an option of --list, --apply, --set or --wifi-apply"},
        {{"--list", "--timeout"}, "--timeout needs a number of seconds"},
        {{"--list", "--timeout", "0"}, "--timeout takes whole seconds from 1 to 3600, not '0'"},
        {{"--list", "--timeout=5s"}, "--timeout takes whole seconds from 1 to 3600, not '5s'"},
        {{"--list", "--timeout", "-1"}, "--timeout takes whole seconds from 1 to 3600, not '-1'"},
        {{"--list", "--timeout", "3601"},
         "--timeout takes whole seconds from 1 to 3600, not '3601'"},
        {{"--list", "--timeout", "2.5"}, "--timeout takes whole seconds from 1 to 3600, not '2.5'"},
        {{"--list", "--timeout", "--json"},
         "--timeout takes whole seconds from 1 to 3600, not '--json'"},
        {{"--list", "--interface"}, "--interface needs an interface name"},
        {{"--list", "--interface="}, "'' is not an interface name"},
        {{"--list", "--interface", "../eth0"}, "'../eth0' is not an interface name"},
        {{"--list", "--interface", "eth0:1"}, "'eth0:1' is not an interface name"},
        {{"--list", "--interface", "abcdefghijklmnop"},
         "'abcdefghijklmnop' is not an interface name"},
        {{"--list", "cameras"}, "unknown argument 'cameras'"},
        {{"--list", "--all"}, "unknown argument '--all'"},
        {{"--list", "-platform", "offscreen"}, "unknown argument '-platform'"},
        // What the user typed is echoed with its control characters made inert.
        {{"--list", "\x1b]0;x\x07"}, "unknown argument '?]0;x?'"},
    };
    for (const auto& row : rows) {
        const ParsedCommandLine parsed = ParseCommandLine(row.arguments);
        EXPECT_EQ(parsed.error, row.error);
        // Every error must fit on one line.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
    }
}

// HasDisplay gets a lookup function instead of the real environment. With no platform set, a
// non-empty DISPLAY or WAYLAND_DISPLAY suffices; xcb needs DISPLAY and wayland needs
// WAYLAND_DISPLAY. A ;-separated list passes when one entry's display is there, platforms such as
// offscreen or vnc need none, and an empty platform value falls back to the default check.
TEST(CliCommandLine, DisplayForTheWindow) {
    using Env = std::map<std::string, std::string>;
    const struct {
        const char* name;
        Env env;
        std::vector<std::string> arguments;
        bool display;
    } rows[] = {
        {"nothing set", {}, {}, false},
        {"X11", {{"DISPLAY", ":0"}}, {}, true},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {"empty values", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false},
        {"offscreen needs none", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
        {"xcb without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, {}, false},
        {"xcb with DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, true},
        {"wayland without its display",
         {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
         {},
         false},
        {"fallback list", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, {}, true},
        {"platform options", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, true},
        {"empty platform falls back", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":0"}}, {}, true},
        {"platform on the command line", {}, {"-platform", "offscreen"}, true},
    };
    for (const auto& row : rows) {
        // Returns nullopt for an unset name, which differs from a name set to an empty value.
        const auto reader = [&row](std::string_view name) -> std::optional<std::string> {
            const auto it = row.env.find(std::string(name));
            return it == row.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(HasDisplay(reader, row.arguments), row.display) << row.name;
    }
}

TEST(CliCommandLine, NothingFoundIsExplained) {
    const struct {
        const char* name;
        // The rows fill, in order, the interfaces that are up, those the request went out on, the
        // count of datagrams that were not replies, and the active firewalls.
        SearchObservations seen;
        std::vector<std::string> lines; // each must appear
        std::vector<std::string> absent;
    } rows[] = {
        {"no interface",
         {},
         {"No camera found.", "No network interface is up with an IPv4 address"},
         {"firewall", "arrived"}},
        {"sent, nothing back",
         {{"eth0", "wlan0"}, {"eth0", "wlan0"}, 0, {}},
         {"The request was broadcast on: eth0, wlan0.", "Nothing at all came back."},
         {"firewall"}},
        {"could not send",
         {{"eth0"}, {}, 0, {}},
         {"The request could not be sent on any interface (up: eth0)."},
         {"broadcast on"}},
        {"stray datagrams and a firewall",
         {{"eth0"}, {"eth0"}, 3, {"firewalld", "ufw"}},
         {"3 datagram(s) arrived that were not a camera's reply.",
          "A host firewall is active (firewalld, ufw)"},
         {"Nothing at all"}},
    };
    for (const auto& row : rows) {
        // Each expected line must appear somewhere in the text and each absent piece must not, so
        // the firewall hint shows only when firewalls are listed.
        const std::string text = ExplainNoCameraFound(row.seen);
        for (const std::string& line : row.lines)
            EXPECT_NE(text.find(line), std::string::npos) << row.name << ":\n" << text;
        for (const std::string& part : row.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << row.name << ":\n" << text;
        // The explanation always ends with a line end.
        EXPECT_EQ(text.back(), '\n');
    }
}

// Only an uncommented ENABLED line whose value is yes counts. Quotes, leading spaces and a
// trailing CR are allowed, but yesterday is not yes, and empty text means disabled.
TEST(CliCommandLine, UfwStateFromItsConfiguration) {
    const struct {
        const char* text;
        bool enabled;
    } rows[] = {
        {"", false},
        {"# comment\nENABLED=no\nLOGLEVEL=low\n", false},
        {"ENABLED=yes\n", true},
        {"  ENABLED=\"yes\"\r\n", true},
        {"#ENABLED=yes\nENABLED=no\n", false},
        {"ENABLED=yesterday\n", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UfwEnabledIn(row.text), row.enabled) << row.text;
}

TEST(CliCommandLine, UsageNamesEveryOption) {
    // A build with the command line only offers no window, and still every option.
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "with the window" : "command line only");
        // UsageText takes the program name; the second argument decides whether the window is
        // offered.
        const std::string usage = UsageText("seekmark", withWindow);
        for (const char* option : {"--list", "--json", "--csv", "--timeout", "--interface",
                                   "--apply", "--set", "--dry-run", "--password-file", "--help",
                                   "--version", "seekmark", "sent, not confirmed",
                                   // the plan's optional columns
                                   "user,password,new_password"})
            EXPECT_NE(usage.find(option), std::string::npos) << option;
        // The window line appears exactly when withWindow is true.
        EXPECT_EQ(usage.find("open the window") != std::string::npos, withWindow);
    }
    // rfind with position 0 matches only at the start, so this checks that the command-line-only
    // usage begins with the --list form.
    EXPECT_EQ(
        UsageText("seekmark", false).rfind("Usage: seekmark --list [OPTIONS]  search once", 0), 0u);
    EXPECT_EQ(VersionText().rfind("Seekmark ", 0), 0u);
}

TEST(CliCommandLine, EachOptionIsRefusedOutsideItsCommandsByTheTable) {
    // Every option of a command, given to another, says which commands take it.
    for (const CommandOption& option : CommandOptions()) {
        // takenBy is a bit set of the commands that take an option. Options with 0 belong to no
        // command and are skipped.
        if (option.takenBy == 0)
            continue;
        for (const char* command : {"--list", "--apply", "--set", "--wifi-apply"}) {
            if ((option.takenBy & CommandBitOf(command)) != 0)
                continue;
            // Builds the shortest arguments each command accepts: --list alone, --set with a MAC,
            // and the others with a plan file. It then adds the option, plus a dummy value when
            // the option takes one.
            std::vector<std::string> arguments = {command};
            if (std::string_view(command) != "--list")
                arguments.push_back(std::string_view(command) == "--set" ? "02-00-00-00-00-01"
                                                                         : "plan.csv");
            arguments.push_back(std::string(option.name));
            if (!option.value.empty())
                arguments.push_back("x");
            EXPECT_EQ(ParseCommandLine(arguments).error,
                      std::string(option.name) + " is an option of " + CommandsText(option.takenBy))
                << command << " " << option.name;
        }
    }
    // CommandsText lists the commands in a fixed order, with commas between them and "or" before
    // the last.
    EXPECT_EQ(CommandsText(kForApply | kForSet), "--apply or --set");
    EXPECT_EQ(CommandsText(kForList | kForApply | kForSet | kForWifiApply),
              "--list, --apply, --set or --wifi-apply");
}

} // namespace
} // namespace seekmark
