// The host-network layer against a real kernel: the link-local alias, the ARP probe and the echo
// probe run in the test network's host namespace through SystemHostNetwork(), and what they did is
// read back with `ip` and from the cameras' side. The runs without capabilities go through
// hostnet_probe_tool, started as the user nobody.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostnet/auto_ip_alias.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "platform/host_network.h"
#include "tests/e2e/capable_copy.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using namespace seekmark::testnet;
using namespace std::chrono_literals;

constexpr const char* kHostAddress = "10.77.0.1";
constexpr const char* kFreeAddress = "10.77.0.99"; // on the host's link, held by nobody
constexpr std::uint32_t kSeed = 20240611;

// The user the runs without capabilities take: nobody, whose group no ping range allows unless a
// test says so.
constexpr const char* kNobody = "65534";

constexpr std::string_view kSendFailure =
    "\tCall to IcmpSendEcho failed.\n\tIcmpSendEcho returned error: ";
constexpr std::string_view kOpenFailure =
    "\tUnable to open handle.\nIcmpCreatefile returned error: ";

// The first `count` candidates PrepareAutoIpAlias draws with `seed`; the test fails unless they
// differ, since a repeated one would make the outcomes it checks ambiguous.
std::vector<std::string> Candidates(std::uint32_t seed, int count) {
    CandidateDrawer drawer(seed);
    std::vector<std::string> drawn;
    for (int i = 0; i < count; ++i)
        drawn.push_back(drawer.Next());
    if (std::set<std::string>(drawn.begin(), drawn.end()).size() != drawn.size())
        throw std::logic_error("seed " + std::to_string(seed) + " repeats a candidate");
    return drawn;
}

// Every IPv4 address in the host namespace as "<interface> <address>/<prefix>".
std::set<std::string> HostAddresses(const TestNet& net) {
    const auto listing = net.RunInHostCommand({"ip", "-4", "-o", "addr", "show"});
    if (!listing.Ok())
        throw std::runtime_error(listing.Describe());
    std::set<std::string> addresses;
    std::istringstream lines(listing.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, interface, family, cidr;
        words >> index >> interface >> family >> cidr;
        if (family == "inet")
            addresses.insert(interface + " " + cidr);
    }
    return addresses;
}

// The error code in the two diagnostic lines that start with `lead` and make up all of `out`;
// no answer when `out` is anything else.
std::optional<long> DiagnosticCode(const std::string& out, std::string_view lead) {
    if (out.size() <= lead.size() + 1 || out.compare(0, lead.size(), lead) != 0 ||
        out.back() != '\n')
        return std::nullopt;
    const std::string number = out.substr(lead.size(), out.size() - lead.size() - 1);
    if (number.empty() || number.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtol(number.c_str(), nullptr, 10);
}

struct Captured {
    int result = 0;
    std::string out;
};

// Runs `probe` on a thread in the host namespace with standard output captured.
template <typename F> Captured InHostCapturing(const TestNet& net, F probe) {
    return net.RunInHost([&] {
        ::testing::internal::CaptureStdout();
        Captured captured;
        try {
            captured.result = probe();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        captured.out = ::testing::internal::GetCapturedStdout();
        return captured;
    });
}

// Writes a sysctl of a namespace of the test network: /proc/sys/net shows the network namespace
// of the thread that opens it.
void WriteNetSysctl(const std::string& ns, const std::string& name, const std::string& value) {
    const std::string path = "/proc/sys/net/" + name;
    RunInNamespace(ns, [&] {
        std::ofstream out(path);
        out << value << "\n";
        out.close();
        if (!out)
            throw std::runtime_error("cannot set " + path + " in " + ns);
    });
}

void FlushHostNeighbours(const TestNet& net) {
    const auto flushed = net.RunInHostCommand({"ip", "neigh", "flush", "dev", "eth0"});
    if (!flushed.Ok())
        throw std::runtime_error(flushed.Describe());
}

// ---------------------------------------------------------------------------------------------
// The helper program, run as nobody in the host namespace.

std::string ProbeToolPath() {
    if (const char* path = std::getenv("SEEKMARK_HOSTNET_PROBE_TOOL"); path != nullptr && *path)
        return path;
#ifdef SEEKMARK_HOSTNET_PROBE_TOOL
    return SEEKMARK_HOSTNET_PROBE_TOOL;
#else
    // Built into the same folder as this binary.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hostnet_probe_tool")
        .string();
#endif
}

struct ToolRun {
    CommandResult command;
    std::map<std::string, std::string> values; // its `key=value` report

    std::string Value(const std::string& key) const {
        const auto found = values.find(key);
        return found == values.end() ? "<absent>" : found->second;
    }
};

ToolRun RunToolAsNobody(const TestNet& net, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"setpriv",
                                  std::string("--reuid=") + kNobody,
                                  std::string("--regid=") + kNobody,
                                  "--clear-groups",
                                  "--",
                                  ProbeToolPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ToolRun run;
    run.command = net.RunInHostCommand(argv, 60s);
    std::istringstream lines(run.command.err);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return run;
}

// Every run of the tool must have ended normally as nobody without a single capability;
// otherwise what it shows says nothing about an unprivileged process.
void ExpectRanUnprivileged(const ToolRun& run) {
    EXPECT_TRUE(run.command.Ok()) << run.command.Describe();
    EXPECT_EQ(run.Value("uid"), kNobody) << run.command.Describe();
    EXPECT_EQ(run.Value("capeff"), "0000000000000000") << run.command.Describe();
}

// ---------------------------------------------------------------------------------------------

// Every test checks that the machine's own network is as it was before.
class HostNetE2eTest : public NetworkTest {
protected:
    void RequireProbeTool() {
        const std::string path = ProbeToolPath();
        ASSERT_TRUE(std::filesystem::exists(path))
            << "hostnet_probe_tool is not at " << path
            << " (build the target, or name it in SEEKMARK_HOSTNET_PROBE_TOOL)";
    }
};

// -----------------------------------------------------------------------------------------------
// The alias.

TEST_F(HostNetE2eTest, AliasGoesToTheFirstInterfaceWithMask16AndIsRemovedThroughItsContext) {
    TestNetOptions options;
    options.second_segment = true;
    TestNet net(options);
    // The alias follows the first ordinary address of the table, which lists interfaces by index.
    ASSERT_LT(net.HostInterfaceIndex(0), net.HostInterfaceIndex(1))
        << "eth0 must come first for this test to tell the interfaces apart";
    const std::set<std::string> before = HostAddresses(net);
    ASSERT_EQ(before,
              (std::set<std::string>{"lo 127.0.0.1/8", "eth0 10.77.0.1/24", "eth1 10.78.0.1/24"}));
    // Nobody holds the first candidate: the helper's probe as it adds it goes unanswered, and it
    // stays.
    const auto drawn = Candidates(kSeed, 1);

    HostNetState state;
    const Captured prepared = InHostCapturing(net, [&] {
        PrepareAutoIpAlias(SystemHostNetwork(), state, kSeed);
        return 0;
    });
    EXPECT_EQ(prepared.out, "");
    const std::uint32_t context = state.AutoIpAliasContext;
    ASSERT_NE(context, 0u);
    std::set<std::string> withAlias = before;
    withAlias.insert("eth0 " + drawn[0] + "/16");
    EXPECT_EQ(HostAddresses(net), withAlias);
    EXPECT_EQ(net.RunInHost([] { return HasAutoIpAddress(); }), std::optional<bool>(true));

    // Again, as the program's every socket set-up does (seeded at random this time): the
    // alias in place is enough.
    net.RunInHost([&] { PrepareAutoIpAlias(state); });
    EXPECT_EQ(state.AutoIpAliasContext, context);
    EXPECT_EQ(HostAddresses(net), withAlias);

    EXPECT_EQ(net.RunInHost([&] { return RemoveAutoIpAlias(state); }), 0);
    EXPECT_EQ(state.AutoIpAliasContext, context) << "the context is left as it is";
    EXPECT_EQ(HostAddresses(net), before);
    // Its context names nothing any more.
    EXPECT_NE(net.RunInHost([&] { return RemoveAutoIpAlias(state); }), 0);
    EXPECT_EQ(HostAddresses(net), before);
}

TEST_F(HostNetE2eTest, HostWithItsOwnLinkLocalAddressGetsNoAlias) {
    TestNet net;
    const auto added = net.RunInHostCommand(
        {"ip", "addr", "add", "169.254.20.5/16", "scope", "link", "dev", "eth0"});
    ASSERT_TRUE(added.Ok()) << added.Describe();
    const std::set<std::string> before = HostAddresses(net);
    ASSERT_EQ(before, (std::set<std::string>{"lo 127.0.0.1/8", "eth0 10.77.0.1/24",
                                             "eth0 169.254.20.5/16"}));

    HostNetState state;
    const Captured prepared = InHostCapturing(net, [&] {
        PrepareAutoIpAlias(SystemHostNetwork(), state, kSeed);
        PrepareAutoIpAlias(state);
        return 0;
    });
    EXPECT_EQ(prepared.out, "");
    EXPECT_EQ(state.AutoIpAliasContext, 0u);
    EXPECT_EQ(HostAddresses(net), before);

    // Shutdown's removal is refused and leaves the host's own address alone.
    EXPECT_NE(net.RunInHost([&] { return RemoveAutoIpAlias(state); }), 0);
    EXPECT_EQ(HostAddresses(net), before);
}

// Cameras on the link hold some of the candidates the seed draws. A candidate is added only if
// nobody answers the helper's probe of it: where a camera holds the first, the next is tried the
// same way. Once one is added, no further candidate is probed or swapped in, since they stand in
// for a probe the add has made.
TEST_F(HostNetE2eTest, TheFirstCandidateNobodyAnswersForIsAddedAndStays) {
    struct Case {
        const char* name;
        int heldFrom, heldTo; // the drawn candidates cameras hold, both ends included
        int installed;        // index of the candidate that ends up as the alias
    };
    const Case cases[] = {
        {"every further candidate held: the first stays", 1, kAutoIpProbes, 0},
        {"the first held: the second is added", 0, 0, 1},
    };
    const auto drawn = Candidates(kSeed, 1 + kAutoIpProbes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNet net;
        for (int i = c.heldFrom; i <= c.heldTo; ++i)
            net.AddCamera(CameraOptions().LinkLocal(drawn[static_cast<std::size_t>(i)]));
        const std::set<std::string> before = HostAddresses(net);

        HostNetState state;
        const Captured prepared = InHostCapturing(net, [&] {
            PrepareAutoIpAlias(SystemHostNetwork(), state, kSeed);
            return 0;
        });
        EXPECT_EQ(prepared.out, "");
        EXPECT_NE(state.AutoIpAliasContext, 0u);
        std::set<std::string> expected = before;
        expected.insert("eth0 " + drawn[static_cast<std::size_t>(c.installed)] + "/16");
        EXPECT_EQ(HostAddresses(net), expected);

        EXPECT_EQ(net.RunInHost([&] { return RemoveAutoIpAlias(state); }), 0);
        EXPECT_EQ(HostAddresses(net), before);
    }
}

// -----------------------------------------------------------------------------------------------
// The probes.

TEST_F(HostNetE2eTest, ArpProbeFindsHostsOnTheLinkAndNothingElse) {
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    net.AddCamera(CameraOptions().LinkLocal("169.254.30.40"));

    struct Case {
        const char* destination;
        const char* source;
        bool expected;
    };
    const Case cases[] = {
        {"10.77.0.20", kHostAddress, true},
        {kFreeAddress, kHostAddress, false},
        {kHostAddress, kHostAddress, true}, // the host's own address is in use
        // Without any route to 169.254.0.0/16 the request goes out on the source's link.
        {"169.254.30.40", kHostAddress, true},
        {"169.254.99.99", kHostAddress, false},
        {"10.77.0.20", "", true},             // the platform picks the source
        {"10.77.0.20", "10.77.0.200", false}, // a source the host does not hold
        {"not an address", kHostAddress, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " from \"" + c.source + "\"");
        const Captured probed =
            InHostCapturing(net, [&] { return ArpProbe(c.destination, c.source) ? 1 : 0; });
        EXPECT_EQ(probed.result, c.expected ? 1 : 0);
        EXPECT_EQ(probed.out, "");
    }
}

TEST_F(HostNetE2eTest, EchoProbeTellsRepliesFromSilence) {
    TestNetOptions options;
    options.host_gateway = "10.77.0.254";
    TestNet net(options);
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const int silent = net.AddCamera(CameraOptions().Address("10.77.0.21/24"));
    net.SetIcmpEchoIgnored(silent, true);
    // A router that has no way on: it answers for the far address with "net unreachable".
    const int router = net.AddCamera(CameraOptions().Address("10.77.0.254/24"));
    WriteNetSysctl(net.CameraNamespace(router), "ipv4/ip_forward", "1");

    struct Case {
        const char* name;
        const char* address;
        int expectedReplied;              // EchoReplied starts at the other value
        std::optional<long> expectedCode; // the code in the two diagnostic lines; none: no lines
    };
    const Case cases[] = {
        {"camera answering", "10.77.0.20", 1, std::nullopt},
        {"camera ignoring echo requests", "10.77.0.21", 0, ETIMEDOUT},
        {"free address on the link", kFreeAddress, 0, ETIMEDOUT},
        {"host's own address", kHostAddress, 1, std::nullopt},
        {"error reply from a router", "192.0.2.7", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostNetState state;
        state.EchoReplied = 1 - c.expectedReplied;
        const Captured probed = InHostCapturing(net, [&] { return EchoProbe(state, c.address); });
        EXPECT_EQ(probed.result, 1);
        EXPECT_EQ(state.EchoReplied, c.expectedReplied);
        if (c.expectedCode) {
            EXPECT_EQ(DiagnosticCode(probed.out, kSendFailure), c.expectedCode)
                << "standard output: \"" << probed.out << "\"";
        } else {
            EXPECT_EQ(probed.out, "");
        }
    }
}

// A camera known only by its link-local address is out of reach until the alias exists, and
// again once it is removed.
TEST_F(HostNetE2eTest, LinkLocalCameraIsReachedThroughTheAlias) {
    TestNet net;
    net.AddCamera(CameraOptions().LinkLocal("169.254.77.7"));
    ASSERT_EQ(net.RunInHost([] { return HasAutoIpAddress(); }), std::optional<bool>(false));

    HostNetState state;
    const auto echo = [&] {
        state.EchoReplied = -1;
        return InHostCapturing(net, [&] { return EchoProbe(state, "169.254.77.7"); });
    };

    const Captured unreachable = echo();
    EXPECT_EQ(unreachable.result, 1);
    EXPECT_EQ(state.EchoReplied, 0);
    const auto code = DiagnosticCode(unreachable.out, kSendFailure);
    ASSERT_TRUE(code.has_value()) << "standard output: \"" << unreachable.out << "\"";
    EXPECT_NE(*code, 0);

    net.RunInHost([&] { PrepareAutoIpAlias(state); });
    ASSERT_NE(state.AutoIpAliasContext, 0u);
    const Captured reached = echo();
    EXPECT_EQ(reached.result, 1);
    EXPECT_EQ(state.EchoReplied, 1);
    EXPECT_EQ(reached.out, "");

    ASSERT_EQ(net.RunInHost([&] { return RemoveAutoIpAlias(state); }), 0);
    const Captured gone = echo();
    EXPECT_EQ(gone.result, 1);
    EXPECT_EQ(state.EchoReplied, 0);
    EXPECT_TRUE(DiagnosticCode(gone.out, kSendFailure).has_value())
        << "standard output: \"" << gone.out << "\"";
}

// -----------------------------------------------------------------------------------------------
// Without capabilities.

TEST_F(HostNetE2eTest, WithoutCapabilitiesNoAliasIsAddedAndNothingIsPrinted) {
    RequireProbeTool();
    TestNet net;
    const std::set<std::string> before = HostAddresses(net);

    const ToolRun run = RunToolAsNobody(net, {"prepare", std::to_string(kSeed)});
    ExpectRanUnprivileged(run);
    EXPECT_EQ(run.Value("context"), "0");
    EXPECT_EQ(run.command.out, "");
    EXPECT_EQ(HostAddresses(net), before);
}

// Without the right to send ARP itself, the probe watches the kernel's own resolution; every
// case starts from an empty neighbour table, so an answer cannot come from an earlier one.
TEST_F(HostNetE2eTest, WithoutCapabilitiesArpProbeStillAnswers) {
    RequireProbeTool();
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    net.AddCamera(CameraOptions().LinkLocal("169.254.30.40"));

    struct Case {
        const char* destination;
        const char* expected;
    };
    const Case cases[] = {
        {"10.77.0.20", "1"},    {kFreeAddress, "0"},    {kHostAddress, "1"},
        {"169.254.30.40", "1"}, {"169.254.99.99", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        FlushHostNeighbours(net);
        const ToolRun run = RunToolAsNobody(net, {"arp", c.destination, kHostAddress});
        ExpectRanUnprivileged(run);
        EXPECT_EQ(run.Value("arp"), c.expected) << run.command.Describe();
        EXPECT_EQ(run.command.out, "");
    }
}

// Whether an unprivileged echo probe can start depends on the namespace's ping group range alone:
// the raw socket is out of reach.
TEST_F(HostNetE2eTest, WithoutCapabilitiesEchoProbeNeedsThePingGroupRange) {
    RequireProbeTool();
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const int silent = net.AddCamera(CameraOptions().Address("10.77.0.21/24"));
    net.SetIcmpEchoIgnored(silent, true);

    struct Case {
        const char* name;
        const char* groupRange;
        const char* address;
        const char* expectedResult;
        const char* expectedReplied;
        std::string_view expectedLead; // of the two diagnostic lines; empty: no output
    };
    const Case cases[] = {
        {"no group may ping", "1 0", "10.77.0.20", "0", "0", kOpenFailure},
        {"nobody's group may ping, answered", "65534 65534", "10.77.0.20", "1", "1", ""},
        {"nobody's group may ping, silent", "65534 65534", "10.77.0.21", "1", "0", kSendFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNetSysctl(net.HostNamespace(), "ipv4/ping_group_range", c.groupRange);
        const ToolRun run = RunToolAsNobody(net, {"echo", c.address});
        ExpectRanUnprivileged(run);
        EXPECT_EQ(run.Value("result"), c.expectedResult) << run.command.Describe();
        EXPECT_EQ(run.Value("replied"), c.expectedReplied) << run.command.Describe();
        if (c.expectedLead.empty()) {
            EXPECT_EQ(run.command.out, "");
        } else {
            const auto code = DiagnosticCode(run.command.out, c.expectedLead);
            ASSERT_TRUE(code.has_value()) << "standard output: \"" << run.command.out << "\"";
            EXPECT_NE(*code, 0);
        }
    }
}

// -----------------------------------------------------------------------------------------------
// Without capabilities, with the capable helper beside it.

// The probe tool and the network helper copied where every user can reach them, the helper with
// the capabilities the README's install step gives it.
class CapableHelperInstall : public CapableCopy {
public:
    CapableHelperInstall()
        : CapableCopy("seekmark-capable-",
                      {ProbeToolPath(), std::filesystem::path(ProbeToolPath()).parent_path() /
                                            "seekmark-nethelper"}) {}
    std::string Tool() const {
        return Path(std::filesystem::path(ProbeToolPath()).filename().string());
    }
};

ToolRun RunInstalledToolAsNobody(const TestNet& net, const std::string& tool,
                                 const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"setpriv",
                                  std::string("--reuid=") + kNobody,
                                  std::string("--regid=") + kNobody,
                                  "--clear-groups",
                                  "--",
                                  tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ToolRun run;
    run.command = net.RunInHostCommand(argv, 60s);
    std::istringstream lines(run.command.err);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return run;
}

// The program keeps no capability, and its helper does for it what needs one: the alias is made
// (and removed by the helper once the program is gone), ARP goes on the wire instead of through
// the kernel's table (which keeps no entry for a probed free address then), and echo works where
// no ping socket is allowed.
TEST_F(HostNetE2eTest, WithACapableHelperAnUnprivilegedProgramGetsItsAliasAndProbes) {
    RequireProbeTool();
    const CapableHelperInstall install;
    ASSERT_TRUE(install.Granted().Ok()) << install.Granted().Describe();
    TestNet net;
    net.AddCamera(CameraOptions().Address("10.77.0.20/24"));
    const std::set<std::string> before = HostAddresses(net);

    const ToolRun prepared =
        RunInstalledToolAsNobody(net, install.Tool(), {"prepare", std::to_string(kSeed)});
    ExpectRanUnprivileged(prepared);
    EXPECT_NE(prepared.Value("context"), "0") << prepared.command.Describe();
    EXPECT_EQ(prepared.command.out, "");
    EXPECT_EQ(HostAddresses(net), before) << "the alias outlived the program";

    FlushHostNeighbours(net);
    const ToolRun arp =
        RunInstalledToolAsNobody(net, install.Tool(), {"arp", kFreeAddress, kHostAddress});
    ExpectRanUnprivileged(arp);
    EXPECT_EQ(arp.Value("arp"), "0") << arp.command.Describe();
    const auto neighbours = net.RunInHostCommand({"ip", "neigh", "show", kFreeAddress});
    EXPECT_EQ(neighbours.out, "") << "the probe went through the kernel's table";
    const ToolRun present =
        RunInstalledToolAsNobody(net, install.Tool(), {"arp", "10.77.0.20", kHostAddress});
    EXPECT_EQ(present.Value("arp"), "1") << present.command.Describe();

    WriteNetSysctl(net.HostNamespace(), "ipv4/ping_group_range", "1 0");
    const ToolRun echo = RunInstalledToolAsNobody(net, install.Tool(), {"echo", "10.77.0.20"});
    ExpectRanUnprivileged(echo);
    EXPECT_EQ(echo.Value("result"), "1") << echo.command.Describe();
    EXPECT_EQ(echo.Value("replied"), "1") << echo.command.Describe();
    EXPECT_EQ(echo.command.out, "");
}

} // namespace
