#include "cli/command_line.h"

#include <algorithm>
#include <charconv>

#include "cli/program_version.h"

namespace seekmark {

namespace {

bool IsOurs(std::string_view argument) {
    for (std::string_view option :
         {"--list", "--json", "--csv", "--timeout", "--interface", "--help", "-h", "--version"}) {
        if (argument == option)
            return true;
    }
    return argument.starts_with("--timeout=") || argument.starts_with("--interface=");
}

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
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\n' ||
               static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// Options are echoed in error messages; what the user typed may hold anything.
std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

} // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
    ParsedCommandLine parsed;
    CommandLine& command = parsed.command;
    if (std::none_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return IsOurs(a); }))
        return parsed;

    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    bool list = false, help = false, version = false;
    std::optional<ListFormat> format;
    std::optional<int> timeout;
    std::optional<std::string> interfaceName;
    std::vector<std::string> listOnly; // options given that only --list takes

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        // "--name value" or "--name=value".
        auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
            if (a == name) {
                if (i + 1 >= arguments.size())
                    return std::nullopt;
                return arguments[++i];
            }
            return std::string(a.substr(name.size() + 1));
        };
        if (a == "--list") {
            list = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--json" || a == "--csv") {
            const ListFormat f = a == "--json" ? ListFormat::kJson : ListFormat::kCsv;
            if (format && *format != f)
                return fail("--json and --csv exclude each other");
            format = f;
            listOnly.emplace_back(a);
        } else if (a == "--timeout" || a.starts_with("--timeout=")) {
            const auto value = valueOf("--timeout");
            if (!value)
                return fail("--timeout needs a number of seconds");
            timeout = ParseSeconds(*value);
            if (!timeout)
                return fail("--timeout takes whole seconds from 1 to " +
                            std::to_string(kMaxTimeoutSeconds) + ", not '" + Printable(*value) +
                            "'");
            listOnly.emplace_back("--timeout");
        } else if (a == "--interface" || a.starts_with("--interface=")) {
            const auto value = valueOf("--interface");
            if (!value)
                return fail("--interface needs an interface name");
            if (!IsInterfaceName(*value))
                return fail("'" + Printable(*value) + "' is not an interface name");
            interfaceName = *value;
            listOnly.emplace_back("--interface");
        } else {
            return fail("unknown argument '" + Printable(a) + "'");
        }
    }

    if (help) {
        command.action = CommandLine::Action::kHelp;
        return parsed;
    }
    if (version) {
        command.action = CommandLine::Action::kVersion;
        return parsed;
    }
    if (!list)
        return fail(listOnly.front() + " is an option of --list");
    command.action = CommandLine::Action::kList;
    command.format = format.value_or(ListFormat::kLines);
    command.timeoutSeconds = timeout.value_or(command.timeoutSeconds);
    command.interfaceName = interfaceName.value_or(std::string());
    return parsed;
}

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

std::string UsageText(std::string_view program) {
    const std::string p(program);
    const std::string list = p + " --list [OPTIONS]";
    auto pad = [&list](std::string text) {
        text.resize(std::max(text.size(), list.size()), ' ');
        return text;
    };
    return "Usage: " + pad(p) + "  open the window\n" + "       " + list +
           "  search once and print the cameras found\n" + "       " + p +
           " --help | --version\n"
           "\n"
           "Options of --list:\n"
           "  --json               a JSON array of objects, one per camera\n"
           "  --csv                CSV with a header line\n"
           "  --timeout SECONDS    how long to listen for answers (default 5)\n"
           "  --interface NAME     send the request out of this interface only\n"
           "\n"
           "Without --json or --csv, each camera is one line: title, IP address, HTTP port and\n"
           "MAC address, separated by tabs, sorted by title.\n"
           "\n"
           "Exit status: 0 when cameras were found, 1 when none answered, 2 on a usage or\n"
           "system error.\n";
}

std::string VersionText() {
    return std::string("Seekmark ") + kProgramVersion + "\n";
}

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
