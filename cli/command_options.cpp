/*
 * Keeps every command-line option in one constant table, with its name, value placeholder, the
 * commands that take it as bits, and its help text. Lookup, the list of command names and the help
 * lines all walk this table in order, so the table's order is the order `--help` shows and the
 * first matching entry is the one FindCommandOption returns. Commands themselves carry takenBy 0,
 * so OptionLines never lists them among any command's options.
 */
#include "cli/command_options.h"

#include <array>
#include <vector>

namespace seekmark {

namespace {

// Every command that searches, so the output formats, --timeout and --interface belong to all
// four.
constexpr unsigned kSearches = kForList | kForApply | kForSet | kForWifiApply;
// The commands that change cameras; --list is left out.
constexpr unsigned kBatches = kForApply | kForSet | kForWifiApply;

constexpr std::array kOptions = {
    CommandOption{"--list", {}, 0, "search once and print the cameras found"},
    CommandOption{"--apply", "PLAN", 0, "set up the cameras a plan file names"},
    CommandOption{"--set", "MAC", 0, "set up one camera"},
    CommandOption{"--wifi-apply", "PLAN", 0, "put the cameras a plan file names on Wi-Fi"},
    CommandOption{"--help", {}, 0, "this text"},
    CommandOption{"-h", {}, 0, "this text"},
    CommandOption{"--version", {}, 0, "the program's version"},
    CommandOption{"--json", {}, kSearches, "a JSON array of objects, one per camera"},
    CommandOption{"--csv", {}, kSearches, "CSV with a header line"},
    CommandOption{"--timeout", "SECONDS", kSearches, "how long to listen for answers (default 5)"},
    CommandOption{"--interface", "NAME", kSearches, "send the request out of this interface only"},
    CommandOption{"--dry-run", {}, kBatches, "check and report, send no settings"},
    CommandOption{"--user", "NAME", kBatches, "the cameras' current user name (default admin)"},
    CommandOption{"--password-file", "FILE", kBatches,
                  "their current password (- reads standard input; without it, a prompt on "
                  "the terminal)"},
    CommandOption{"--new-password-file", "FILE", kForApply | kForSet,
                  "a new administrator password for every camera"},
    CommandOption{"--key-file", "FILE", kForWifiApply,
                  "the keys the plan leaves empty: one key for every camera, or CSV with the "
                  "header mac,key (- reads standard input)"},
    CommandOption{"--dhcp", {}, kForSet, "the camera takes its address by DHCP"},
    CommandOption{"--ip", "A", kForSet, "its fixed address"},
    CommandOption{"--mask", "M", kForSet, "its subnet mask"},
    CommandOption{"--gateway", "G", kForSet, "its gateway"},
    CommandOption{"--dns1", "D", kForSet, "its first DNS server (default: kept)"},
    CommandOption{"--dns2", "D", kForSet, "its second DNS server (default: kept)"},
};

// The order here is the order CommandsText names the commands in.
constexpr std::array<std::pair<unsigned, std::string_view>, 4> kCommands = {{
    {kForList, "--list"},
    {kForApply, "--apply"},
    {kForSet, "--set"},
    {kForWifiApply, "--wifi-apply"},
}};

// The column the help texts start in, and the width they wrap at.
constexpr std::size_t kHelpColumn = 29;
// With help starting in column 29, a help line has at most 59 characters before it wraps.
constexpr std::size_t kWidth = 88;

} // namespace

std::span<const CommandOption> CommandOptions() {
    return kOptions;
}

// Matches the exact name, or "name=value" for an option that takes a value: "--timeout=5" finds
// --timeout, while "--list=x" finds nothing because --list takes no value, and "--timeout5" finds
// nothing because the character after the name must be '='.
const CommandOption* FindCommandOption(std::string_view argument) {
    for (const CommandOption& option : kOptions) {
        if (argument == option.name)
            return &option;
        if (!option.value.empty() && argument.starts_with(option.name) &&
            argument.size() > option.name.size() && argument[option.name.size()] == '=')
            return &option;
    }
    return nullptr;
}

// Returns 0 for any option that is not one of the four commands.
unsigned CommandBitOf(std::string_view command) {
    for (const auto& [bit, name] : kCommands)
        if (name == command)
            return bit;
    return 0;
}

// Joins with commas and puts "or" before the last: kSearches gives "--list, --apply, --set or
// --wifi-apply", kForApply | kForSet gives "--apply or --set", one bit gives its name alone, and 0
// gives "".
std::string CommandsText(unsigned takenBy) {
    std::vector<std::string_view> names;
    for (const auto& [bit, name] : kCommands)
        if ((takenBy & bit) != 0)
            names.push_back(name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string OptionLines(unsigned takenBy, unsigned except) {
    std::string lines;
    for (const CommandOption& option : kOptions) {
        // An option is shown when it shares a bit with takenBy and none with except.
        if ((option.takenBy & takenBy) == 0 || (option.takenBy & except) != 0)
            continue;
        std::string line = "  " + std::string(option.name);
        if (!option.value.empty())
            line += " " + std::string(option.value);
        // Pads the name to the help column, but always leaves at least one space after a name that
        // already reaches it.
        line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
        // The help wraps at word boundaries, its further lines under its first.
        std::string_view rest = option.help;
        while (!rest.empty()) {
            std::size_t take = rest.size();
            // Cuts at the last space that keeps the line within kWidth; if no space fits, the
            // first word is taken whole even if it overflows, and a text without spaces is taken
            // entirely.
            if (line.size() + take > kWidth) {
                take = rest.rfind(' ', kWidth - line.size());
                if (take == std::string_view::npos || take == 0)
                    take = rest.find(' ');
                if (take == std::string_view::npos)
                    take = rest.size();
            }
            line += rest.substr(0, take);
            rest.remove_prefix(take);
            // Spaces at the cut are dropped so the next line starts on a word, indented to
            // kHelpColumn.
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            lines += line + "\n";
            line.assign(kHelpColumn, ' ');
        }
    }
    return lines;
}

} // namespace seekmark
