#pragma once
// Every option of the command line, once: its name, the value it takes, which commands take it
// and its line in `--help`. The parser, the usage text and the check of the man page's list all
// read this table.

#include <span>
#include <string>
#include <string_view>

namespace seekmark {

// The commands an option belongs to, as bits.
enum CommandBit : unsigned {
    kForList = 1u << 0,
    kForApply = 1u << 1,
    kForSet = 1u << 2,
    kForWifiApply = 1u << 3,
};

struct CommandOption {
    std::string_view name;  // "--timeout"
    std::string_view value; // what it takes ("SECONDS"), empty for a flag
    // The commands that take it; 0 for a command of its own (--list, --apply, --help...).
    unsigned takenBy = 0;
    std::string_view help; // its line in --help, without the name
};

std::span<const CommandOption> CommandOptions();

// The option `argument` names ("--timeout" for "--timeout=5" too), or nothing when it is none of
// ours.
const CommandOption* FindCommandOption(std::string_view argument);

// The command bit of a command's option (--list, --apply, --set, --wifi-apply), 0 for any other.
unsigned CommandBitOf(std::string_view command);

// "--list, --apply, --set or --wifi-apply": the commands of `takenBy`, in that order.
std::string CommandsText(unsigned takenBy);

// The options that a command of `takenBy` takes and none of `except` (not the commands
// themselves), one per line as `--help` shows them: "  --timeout SECONDS    how long to ...".
std::string OptionLines(unsigned takenBy, unsigned except = 0);

} // namespace seekmark
