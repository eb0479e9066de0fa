/*
 * Turns the argument list into a CommandLine and supplies the texts and checks around it.
 * ParseCommandLine first walks the arguments once, matching each against the option table and
 * collecting flags, actions and every valued option. It then lets --help and --version win, allows
 * at most one action, and rejects options the chosen action does not take. Finally it fills the
 * batch fields or the single --set entry. HasDisplay decides from the environment whether a window
 * can open. The remaining functions build the usage, version and no-camera texts, trim a secret
 * read from a file, and read the ufw configuration.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "base/message_text.h"
#include "cli/command_options.h"
#include "cli/program_version.h"
#include "cli/wifi_command_line.h"

namespace seekmark {

namespace {

bool IsOurs(std::string_view argument) {
    return FindCommandOption(argument) != nullptr;
}

// The whole text must be digits that from_chars accepts: "5s" fails because parsing stops before
// the end, "+5" and " 5" fail outright, and a number too large for int fails as out of range. The
// value must then lie between 1 and kMaxTimeoutSeconds.
std::optional<int> ParseSeconds(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMaxTimeoutSeconds)
        return std::nullopt;
    return value;
}

// An interface name as the kernel allows it: 1 to 15 bytes, no '/', ':' or white space.
bool IsInterfaceName(std::string_view name) {
    // "." and ".." are refused along with empty and over-long names.
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Tab and newline already fall under the check for bytes below 0x20; DEL is refused as
        // well.
        return c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\n' ||
               static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

} // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
    ParsedCommandLine parsed;
    CommandLine& command = parsed.command;
    // When no argument is a known option, the default result is returned with no error and no
    // action chosen.
    if (std::none_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return IsOurs(a); }))
        return parsed;

    // Records the message and returns a copy of the result so far, so each failure is a single
    // return statement.
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    bool help = false, version = false, dhcp = false;
    std::vector<std::string_view> actions; // --list, --apply, --set as given
    std::optional<ListFormat> format;
    std::optional<int> timeout;
    std::optional<std::string> interfaceName;
    std::map<std::string_view, std::string> values; // the valued options of --apply and --set
    std::vector<std::string_view> given;            // every option, in order

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        const CommandOption* option = FindCommandOption(a);
        // The first unknown argument stops parsing and is quoted through InertControls.
        if (!option)
            return fail("unknown argument '" + InertControls(a) + "'");
        const std::string_view name = option->name;
        given.push_back(name);
        // "--name value" or "--name=value".
        auto valueOf = [&]() -> std::optional<std::string> {
            if (a == name) {
                if (i + 1 >= arguments.size())
                    return std::nullopt;
                return arguments[++i];
            }
            return std::string(a.substr(name.size() + 1));
        };
        // A second --list is pushed again and later fails the check that allows only one action.
        if (name == "--list") {
            actions.push_back(name);
        } else if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--dry-run") {
            command.batch.dryRun = true;
        } else if (name == "--dhcp") {
            dhcp = true;
        } else if (name == "--json" || name == "--csv") {
            const ListFormat f = name == "--json" ? ListFormat::kJson : ListFormat::kCsv;
            // The same format given twice is accepted; --json together with --csv is refused.
            if (format && *format != f)
                return fail("--json and --csv exclude each other");
            format = f;
        } else if (name == "--timeout") {
            const auto value = valueOf();
            if (!value)
                return fail("--timeout needs a number of seconds");
            // A later --timeout replaces an earlier one, as does a later --interface.
            timeout = ParseSeconds(*value);
            if (!timeout)
                return fail("--timeout takes whole seconds from 1 to " +
                            std::to_string(kMaxTimeoutSeconds) + ", not '" + InertControls(*value) +
                            "'");
        } else if (name == "--interface") {
            const auto value = valueOf();
            if (!value)
                return fail("--interface needs an interface name");
            if (!IsInterfaceName(*value))
                return fail("'" + InertControls(*value) + "' is not an interface name");
            interfaceName = *value;
        } else {
            // Every other option takes a value and may appear only once. An option with a nonzero
            // command bit is itself an action whose value is its argument, such as the plan or the
            // MAC address.
            const auto value = valueOf();
            if (!value)
                return fail(std::string(name) + " needs a value");
            if (values.count(name))
                return fail(std::string(name) + " is given twice");
            if (CommandBitOf(name) != 0)
                actions.push_back(name);
            values[name] = *value;
        }
    }

    // Help, then version, override every check that follows, including the one-action rule; errors
    // found in the loop above still take precedence.
    if (help) {
        command.action = CommandLine::Action::kHelp;
        return parsed;
    }
    if (version) {
        command.action = CommandLine::Action::kVersion;
        return parsed;
    }
    if (actions.size() > 1)
        return fail("--list, --apply, --set and --wifi-apply exclude each other");
    const std::string_view action = actions.empty() ? std::string_view() : actions.front();

    // Which options each action takes.
    const unsigned actionBit = CommandBitOf(action);
    // takenBy 0 marks an option that every action accepts; any other option must share a bit with
    // the chosen action.
    for (std::string_view name : given) {
        const CommandOption& option = *FindCommandOption(name);
        if (option.takenBy != 0 && (option.takenBy & actionBit) == 0)
            return fail(std::string(name) + " is an option of " + CommandsText(option.takenBy));
    }

    command.format = format.value_or(ListFormat::kLines);
    command.timeoutSeconds = timeout.value_or(command.timeoutSeconds);
    command.interfaceName = interfaceName.value_or(std::string());
    if (action == "--list") {
        command.action = CommandLine::Action::kList;
        return parsed;
    }

    BatchArguments& batch = command.batch;
    // Copies a value only if the option was given, leaving the default otherwise.
    auto take = [&values](std::string_view name, std::string& target) {
        if (const auto it = values.find(name); it != values.end())
            target = it->second;
    };
    take("--user", batch.userName);
    take("--password-file", batch.passwordFile);
    take("--new-password-file", batch.newPasswordFile);
    // A name given with an empty value, such as "--password-file=", is refused rather than treated
    // as a prompt.
    if (values.count("--password-file") && batch.passwordFile.empty())
        return fail("--password-file needs a file name (- for standard input)");
    if (values.count("--new-password-file") && batch.newPasswordFile.empty())
        return fail("--new-password-file needs a file name (- for standard input)");
    take("--key-file", batch.keyFile);
    if (values.count("--key-file") && batch.keyFile.empty())
        return fail("--key-file needs a file name (- for standard input)");
    if (action == "--apply" || action == "--wifi-apply") {
        command.action =
            action == "--apply" ? CommandLine::Action::kApply : CommandLine::Action::kWifiApply;
        take(action, batch.planPath);
        if (batch.planPath.empty())
            return fail(std::string(action) + " needs a plan file (- for standard input)");
    } else {
        command.action = CommandLine::Action::kSet;
        const auto mac = ParseMacText(values["--set"]);
        if (!mac)
            return fail("'" + InertControls(values["--set"]) +
                        "' is not a MAC address such as 02-1A-2B-3C-4D-5E");
        PlanEntry entry;
        entry.mac = *mac;
        // Comparing dhcp with anyFixed refuses both --dhcp with a fixed address and neither of
        // them.
        const bool anyFixed =
            values.count("--ip") || values.count("--mask") || values.count("--gateway");
        if (dhcp == anyFixed)
            return fail("--set needs either --dhcp or --ip, --mask and --gateway");
        entry.staticIp = !dhcp;
        // With --dhcp the loop ends at once, so ip, mask and gateway keep their defaults;
        // otherwise all three must be present and parse.
        for (const auto& [name, target] : {std::pair<std::string_view, Ipv4*>{"--ip", &entry.ip},
                                           {"--mask", &entry.mask},
                                           {"--gateway", &entry.gateway}}) {
            if (dhcp)
                break;
            const auto it = values.find(name);
            if (it == values.end())
                return fail("--set needs either --dhcp or --ip, --mask and --gateway");
            const auto address = ParseIpv4(it->second);
            if (!address)
                return fail("'" + InertControls(it->second) + "' is not an IPv4 address (" +
                            std::string(name) + ")");
            *target = *address;
        }
        // Each DNS server is optional and left unset when absent.
        for (const auto& [name, target] :
             {std::pair<std::string_view, std::optional<Ipv4>*>{"--dns1", &entry.dns1},
              {"--dns2", &entry.dns2}}) {
            const auto it = values.find(name);
            if (it == values.end())
                continue; // keep what the camera has
            const auto address = ParseIpv4(it->second);
            if (!address)
                return fail("'" + InertControls(it->second) + "' is not an IPv4 address (" +
                            std::string(name) + ")");
            *target = *address;
        }
        batch.setEntry = entry;
    }
    // Counts the sources that read "-". For example, a plan "-" together with --password-file "-"
    // makes 2, which is refused because standard input can be read only once.
    const int fromStandardInput = (batch.planPath == "-") + (batch.passwordFile == "-") +
                                  (batch.newPasswordFile == "-") + (batch.keyFile == "-");
    if (fromStandardInput > 1)
        return fail(std::string("only one of the plan, --password-file and ") +
                    (action == "--wifi-apply" ? "--key-file" : "--new-password-file") +
                    " can be read from standard input");
    return parsed;
}

// A platform on the command line wins. Otherwise, with QT_QPA_PLATFORM unset or empty, a non-empty
// DISPLAY or WAYLAND_DISPLAY decides. Otherwise the semicolon-separated platforms are tried in
// order: with "wayland;xcb" and only DISPLAY set, wayland fails, xcb succeeds, and the result is
// true.
bool HasDisplay(const EnvironmentReader& environment, std::span<const std::string> arguments) {
    // A platform named on the command line is the user's explicit choice: let the toolkit try.
    for (const std::string& a : arguments) {
        if (a == "-platform" || a == "--platform" || a.starts_with("-platform=") ||
            a.starts_with("--platform="))
            return true;
    }
    auto set = [&environment](std::string_view name) {
        const auto value = environment(name);
        return value && !value->empty();
    };
    const auto platforms = environment("QT_QPA_PLATFORM");
    if (!platforms || platforms->empty())
        return set("DISPLAY") || set("WAYLAND_DISPLAY");

    std::string_view rest = *platforms;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view platform = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // "xcb:option=value" and the like: the name ends at the first ':'.
        platform = platform.substr(0, platform.find(':'));
        if (platform.empty())
            continue;
        if (platform == "xcb") {
            if (set("DISPLAY"))
                return true;
        } else if (platform.starts_with("wayland")) {
            if (set("WAYLAND_DISPLAY"))
                return true;
        } else {
            return true; // offscreen, minimal, vnc, eglfs, linuxfb...: no display server needed
        }
    }
    return false;
}

// pad widens the bare program name to the width of the --list line so that both descriptions start
// in the same column. For "seekmark", the list text is 25 characters, so "seekmark" is padded to
// 25.
std::string UsageText(std::string_view program, bool withWindow) {
    const std::string p(program);
    const std::string list = p + " --list [OPTIONS]";
    auto pad = [&list](std::string text) {
        text.resize(std::max(text.size(), list.size()), ' ');
        return text;
    };
    // The window line ends with a line break and seven spaces, so the --list line that follows
    // lines up under the text after "Usage: ".
    const std::string window = withWindow ? pad(p) + "  open the window\n       " : "";
    return "Usage: " + window + list + "  search once and print the cameras found\n" + "       " +
           p + " --apply PLAN [--dry-run] [OPTIONS]\n" + "       " + p +
           " --set MAC (--dhcp | --ip A --mask M --gateway G) [--dns1 D] [--dns2 D]\n"
           "             [--dry-run] [OPTIONS]\n" +
           "       " + p + " --wifi-apply PLAN [--dry-run] [--key-file FILE] [OPTIONS]\n" +
           "       " + p +
           " --help | --version\n"
           "\n"
           "Options of --list:\n" +
           OptionLines(kForList) +
           "\n"
           "Without --json or --csv, each camera is one line: title, IP address, HTTP port and\n"
           "MAC address, separated by tabs, sorted by title.\n"
           "\n"
           "--apply sets up the cameras a plan file names (CSV with the header\n"
           "mac,mode,ip,mask,gateway,dns1,dns2, optionally followed by user,password,new_password\n"
           "for a camera whose login differs from the batch's or that gets a password of its own,\n"
           "or a JSON array of objects with those keys);\n"
           "--set sets up one camera. Both search first, check every camera (refusals are\n"
           "reported, nothing is sent for them), send each camera its settings once, search\n"
           "again and report each camera as done, not taken, refused, not found or\n"
           "sent, not confirmed (sent, but what it did could not be checked).\n"
           "They take --json, --csv, --timeout and --interface, and:\n" +
           OptionLines(kForApply, kForList) + "--set takes:\n" + OptionLines(kForSet, kForApply) +
           "Passwords are never taken from the command line. A password file or plan must be\n"
           "a regular file itself (not a link); a warning names one other users can read.\n"
           "The check, --dry-run's too, logs in to each camera with an address of its own:\n"
           "by Digest, and with the password in clear (Basic) to a camera that refuses\n"
           "Digest. It logs in and sends web forms only to cameras on this host's own links\n"
           "(never through a router), and says why a camera was skipped. The settings packet\n"
           "carries the passwords in clear on the network segment: anyone on it can read them.\n"
           "\n" +
           WifiUsageText() +
           "\n"
           "Exit status: --list: 0 when cameras were found, 1 when none answered; --apply,\n"
           "--set and --wifi-apply: 0 when every camera was done (with --dry-run: would be\n"
           "sent), 1 when some were not; 2 on a usage or system error.\n";
}

// Removes a single line end only: "pw\r\n" becomes "pw", but "pw\n\n" becomes "pw\n".
std::string SecretOfFileText(std::string text) {
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

std::string VersionText() {
    return std::string("Seekmark ") + kProgramVersion + "\n";
}

// The text always begins with "No camera found.", then says where the request went, what came
// back, and any active firewall. The "Nothing at all came back" line appears only when a broadcast
// went out and no datagram at all arrived.
std::string ExplainNoCameraFound(const SearchObservations& seen) {
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    std::string text = "No camera found.\n";
    if (seen.upInterfaces.empty()) {
        text += "No network interface is up with an IPv4 address: the request went nowhere.\n";
    } else if (seen.broadcastInterfaces.empty()) {
        text += "The request could not be sent on any interface (up: " + joined(seen.upInterfaces) +
                ").\n";
    } else {
        text += "The request was broadcast on: " + joined(seen.broadcastInterfaces) + ".\n";
    }
    if (seen.strayDatagrams > 0) {
        text += std::to_string(seen.strayDatagrams) +
                " datagram(s) arrived that were not a camera's reply.\n";
    } else if (!seen.broadcastInterfaces.empty()) {
        text += "Nothing at all came back.\n";
    }
    if (!seen.activeFirewalls.empty()) {
        text += "A host firewall is active (" + joined(seen.activeFirewalls) +
                ") and may drop the replies, which come from UDP port 4416.\n";
    }
    return text;
}

// The first line that starts with "ENABLED=" after trimming decides; a matching pair of quotes is
// stripped, so ENABLED="yes" counts as enabled. "#ENABLED=yes" and "ENABLED = yes" do not match,
// and a file without the key gives false.
bool UfwEnabledIn(std::string_view ufwConf) {
    while (!ufwConf.empty()) {
        const auto end = ufwConf.find('\n');
        std::string_view line = ufwConf.substr(0, end);
        ufwConf = end == std::string_view::npos ? std::string_view() : ufwConf.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("ENABLED=")) {
            std::string_view value = line.substr(8);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value == "yes";
        }
    }
    return false;
}

} // namespace seekmark
