// How long the host-network probes take on a link of the namespace test network: an ARP probe for
// a present and for an absent address, by the packet socket (as root) and by the neighbour table
// (as the user nobody), and an echo probe for an address that stays silent (by the raw socket as
// root, and by a ping socket as nobody). Prints median, minimum and maximum of a few runs; asserts
// nothing.
//
//   bench_hostnet_probes [--repeat N]
//
// Needs root, like the end-to-end tests. Runs of its own kind as nobody are started as
//   bench_hostnet_probes --child arp DESTINATION SOURCE | --child echo ADDRESS
// and print the time of the one probe they make.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using namespace seekmark::testnet;
using seekmark::bench::Clock;
using seekmark::bench::MillisecondsSince;

constexpr const char* kHostAddress = "10.77.0.1";
constexpr const char* kPresentAddress = "10.77.0.20";
constexpr const char* kSilentAddress = "10.77.0.21"; // a camera ignoring echo requests
constexpr const char* kAbsentAddress = "10.77.0.99";
constexpr const char* kNobody = "65534";

// Standard output sent to /dev/null for the scope: the probes' diagnostic lines would mix with
// the figures.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0)
            throw std::runtime_error("cannot redirect standard output");
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// The child: one probe, its time in milliseconds on standard error (standard output takes the
// probe's own diagnostics).
int RunChild(int argc, char** argv) {
    const std::string_view what = argc > 2 ? argv[2] : "";
    double elapsed = 0;
    int outcome = 0;
    if (what == "arp" && argc == 5) {
        const auto start = Clock::now();
        outcome = ArpProbe(argv[3], argv[4]) ? 1 : 0;
        elapsed = MillisecondsSince(start);
    } else if (what == "echo" && argc == 4) {
        HostNetState state;
        const auto start = Clock::now();
        const int result = EchoProbe(state, argv[3]);
        elapsed = MillisecondsSince(start);
        outcome = result == 1 ? state.EchoReplied : -1;
    } else {
        std::fputs("usage: --child arp DESTINATION SOURCE | --child echo ADDRESS\n", stderr);
        return 2;
    }
    std::fprintf(stderr, "elapsed_ms=%.3f outcome=%d\n", elapsed, outcome);
    return 0;
}

struct Figures {
    std::string name;
    std::string expected; // the outcome every run should have had
    std::vector<double> milliseconds;
    int unexpected = 0; // runs whose outcome was not the expected one
};

void Print(const Figures& figures) {
    std::vector<double> sorted = figures.milliseconds;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
        std::printf("%-46s  no runs\n", figures.name.c_str());
        return;
    }
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("%-46s  n=%zu  median %9.3f ms  min %9.3f ms  max %9.3f ms", figures.name.c_str(),
                n, median, sorted.front(), sorted.back());
    if (figures.unexpected != 0)
        std::printf("  (%d runs not %s)", figures.unexpected, figures.expected.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// `probe` returns the outcome (1 answered, 0 not) and is timed on a thread in the host
// namespace, after the host's neighbour table was emptied.
Figures Measure(const TestNet& net, std::string name, int expected, int repeat,
                const std::function<int()>& probe) {
    Figures figures{std::move(name), expected == 1 ? "answered" : "unanswered", {}, 0};
    for (int i = 0; i < repeat; ++i) {
        net.RunInHostCommand({"ip", "neigh", "flush", "dev", "eth0"});
        const auto [outcome, elapsed] = net.RunInHost([&] {
            const QuietStdout quiet;
            const auto start = Clock::now();
            const int result = probe();
            return std::pair<int, double>(result, MillisecondsSince(start));
        });
        figures.milliseconds.push_back(elapsed);
        if (outcome != expected)
            ++figures.unexpected;
    }
    return figures;
}

// The same by a child run as nobody in the host namespace; the time is the child's own, without
// the start of the process.
Figures MeasureAsNobody(const TestNet& net, const std::string& self, std::string name, int expected,
                        int repeat, const std::vector<std::string>& probe) {
    Figures figures{std::move(name), expected == 1 ? "answered" : "unanswered", {}, 0};
    for (int i = 0; i < repeat; ++i) {
        net.RunInHostCommand({"ip", "neigh", "flush", "dev", "eth0"});
        std::vector<std::string> argv{"setpriv",
                                      std::string("--reuid=") + kNobody,
                                      std::string("--regid=") + kNobody,
                                      "--clear-groups",
                                      "--",
                                      self,
                                      "--child"};
        argv.insert(argv.end(), probe.begin(), probe.end());
        const CommandResult run = net.RunInHostCommand(argv);
        double elapsed = 0;
        int outcome = 0;
        const auto at = run.err.rfind("elapsed_ms=");
        if (!run.Ok() || at == std::string::npos ||
            std::sscanf(run.err.c_str() + at, "elapsed_ms=%lf outcome=%d", &elapsed, &outcome) !=
                2) {
            std::fprintf(stderr, "%s\n", run.Describe().c_str());
            ++figures.unexpected;
            continue;
        }
        figures.milliseconds.push_back(elapsed);
        if (outcome != expected)
            ++figures.unexpected;
    }
    return figures;
}

void WriteNetSysctl(const std::string& ns, const std::string& name, const std::string& value) {
    RunInNamespace(ns, [&] {
        std::ofstream out("/proc/sys/net/" + name);
        out << value << "\n";
    });
}

int RunBenchmark(int repeat) {
    const auto& availability = CheckAvailability();
    if (!availability.available) {
        std::fprintf(stderr, "the namespace test network is unavailable: %s\n",
                     availability.reason.c_str());
        return 1;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string root_before = RootNetworkSnapshot();
    {
        TestNet net;
        net.AddCamera(CameraOptions().Address(std::string(kPresentAddress) + "/24"));
        const int silent =
            net.AddCamera(CameraOptions().Address(std::string(kSilentAddress) + "/24"));
        net.SetIcmpEchoIgnored(silent, true);
        std::printf("host-network probes on a namespace link (runs per figure: %d)\n", repeat);

        const auto arp = [](const char* destination) {
            return [destination] { return ArpProbe(destination, kHostAddress) ? 1 : 0; };
        };
        const auto echo = [](const char* address) {
            return [address] {
                HostNetState state;
                return EchoProbe(state, address) == 1 ? state.EchoReplied : -1;
            };
        };
        Print(Measure(net, "ARP present, root (packet socket)", 1, repeat, arp(kPresentAddress)));
        Print(Measure(net, "ARP absent, root (packet socket)", 0, repeat, arp(kAbsentAddress)));
        Print(MeasureAsNobody(net, self, "ARP present, nobody (neighbour table)", 1, repeat,
                              {"arp", kPresentAddress, kHostAddress}));
        Print(MeasureAsNobody(net, self, "ARP absent, nobody (neighbour table)", 0, repeat,
                              {"arp", kAbsentAddress, kHostAddress}));
        Print(Measure(net, "echo present, root (raw socket)", 1, repeat, echo(kPresentAddress)));
        Print(Measure(net, "echo silent, root (raw socket)", 0, repeat, echo(kSilentAddress)));
        Print(Measure(net, "echo absent, root (raw socket)", 0, repeat, echo(kAbsentAddress)));
        WriteNetSysctl(net.HostNamespace(), "ipv4/ping_group_range",
                       std::string(kNobody) + " " + kNobody);
        Print(MeasureAsNobody(net, self, "echo silent, nobody (ping socket)", 0, repeat,
                              {"echo", kSilentAddress}));
    }
    if (RootNetworkSnapshot() != root_before) {
        std::fprintf(stderr, "the root namespace's interfaces, addresses or routes changed\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--child")
        return RunChild(argc, argv);
    int repeat = 5;
    if (argc == 3 && std::string_view(argv[1]) == "--repeat") {
        repeat = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fputs("usage: bench_hostnet_probes [--repeat N]\n", stderr);
        return 2;
    }
    if (repeat < 1) {
        std::fputs("--repeat needs a positive count\n", stderr);
        return 2;
    }
    try {
        return RunBenchmark(repeat);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_hostnet_probes: %s\n", e.what());
        return 1;
    }
}
