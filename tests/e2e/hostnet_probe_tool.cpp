// Runs one host-network operation against the network of the namespace it was started in, so that
// the end-to-end tests can run the operations in a process of their own: as an unprivileged user,
// and with standard output left to what the operation itself writes. The outcome goes to standard
// error as `key=value` lines, together with the process's effective capabilities, so that a test
// can tell that the process really ran without privilege.
//
//   hostnet_probe_tool prepare SEED                 PrepareAutoIpAlias with that seed
//   hostnet_probe_tool arp DESTINATION SOURCE       ArpProbe
//   hostnet_probe_tool echo ADDRESS                 EchoProbe
//   hostnet_probe_tool arpset SOURCE DESTINATION... ArpProbeSetAnswered: "answers" is one of
//                                                   1 (answered), 0 (nobody), ? (cannot tell)
//                                                   for each, or "none" (not asked together)

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "hostnet/auto_ip_alias.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"

namespace {

using Clock = std::chrono::steady_clock;

// The CapEff field of /proc/self/status, as the kernel writes it (hexadecimal).
std::string EffectiveCapabilities() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            const auto start = line.find_first_not_of(" \t", 7);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return "unknown";
}

void Report(const char* key, const std::string& value) {
    std::fprintf(stderr, "%s=%s\n", key, value.c_str());
}

void Report(const char* key, long long value) {
    Report(key, std::to_string(value));
}

long long MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

int Usage() {
    std::fputs("usage: hostnet_probe_tool prepare SEED | arp DESTINATION SOURCE | echo ADDRESS |\n"
               "       arpset SOURCE DESTINATION...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    Report("uid", static_cast<long long>(::getuid()));
    Report("capeff", EffectiveCapabilities());

    seekmark::HostNetState state;
    if (command == "prepare" && argc == 3) {
        const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        const auto start = Clock::now();
        seekmark::PrepareAutoIpAlias(seekmark::SystemHostNetwork(), state, seed);
        Report("elapsed_us", MicrosecondsSince(start));
        Report("context", static_cast<long long>(state.AutoIpAliasContext));
    } else if (command == "arp" && argc == 4) {
        const auto start = Clock::now();
        const bool answered = seekmark::ArpProbe(argv[2], argv[3]);
        Report("elapsed_us", MicrosecondsSince(start));
        Report("arp", answered ? 1 : 0);
    } else if (command == "echo" && argc == 3) {
        // The opposite of what a successful probe leaves, so that a probe that forgets to set it
        // shows.
        state.EchoReplied = -1;
        const auto start = Clock::now();
        const int result = seekmark::EchoProbe(state, argv[2]);
        Report("elapsed_us", MicrosecondsSince(start));
        Report("result", result);
        Report("replied", state.EchoReplied);
    } else if (command == "arpset" && argc >= 4) {
        std::vector<seekmark::Ipv4> destinations;
        for (int i = 3; i < argc; ++i) {
            const auto destination = seekmark::ParseIpv4(argv[i]);
            if (!destination)
                return Usage();
            destinations.push_back(*destination);
        }
        const auto start = Clock::now();
        const auto answers = seekmark::ArpProbeSetAnswered(destinations, argv[2]);
        Report("elapsed_us", MicrosecondsSince(start));
        std::string text;
        for (const auto& answer : answers.value_or(std::vector<std::optional<bool>>{}))
            text += !answer ? '?' : *answer ? '1' : '0';
        Report("answers", answers ? text : "none");
    } else {
        return Usage();
    }
    std::fflush(stdout);
    return 0;
}
