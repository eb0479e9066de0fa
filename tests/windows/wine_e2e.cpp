// The Windows build under Wine, on a test network of namespaces with simulated cameras: the
// command line (Seekmark.exe --list) lists the cameras with the same lines and JSON as the Linux
// program (tests/e2e/test_cli_e2e.cpp), its batch set-up (--apply --dry-run, --set) reports and
// sends as the Linux program does (tests/e2e/test_cli_batch_e2e.cpp, the checks of
// cli_batch_checks.h), and the platform layer's network tests (platform_tests.exe, TestNetwork*)
// run in the host namespace, one test each. A test Wine cannot run (one of three stubbed calls:
// SendARP, AddIPAddress, WinHTTP's Digest) is skipped here with the call's name, never passed;
// any other skip fails. With the environment variable CI set, a test that cannot run here at all
// (no root, no Wine) fails instead of being skipped.
//
// Wine creates its sockets in its server process and reads the interfaces in its device
// process, both started by the first Wine program of a prefix, in that program's network
// namespace. So every run here uses a prefix of its own (never one used outside a namespace),
// stops its server before and after each test, and runs every Wine program in the host
// namespace: nothing of it ever reaches the machine's own network.
//
// Environment: SEEKMARK_WINDOWS_BIN, the folder holding Seekmark.exe and platform_tests.exe
// (default: build/windows/bin of the source tree); SEEKMARK_WINE, Wine's loader (default
// /usr/lib/wine/wine64); SEEKMARK_WINE_PREFIX, the prefix (default: wine-testnet beside the
// folder of the programs).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cli_batch_checks.h"
#include "tests/e2e/cli_listing_checks.h"
#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string FromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

struct WineSetup {
    fs::path bin = FromEnvironment("SEEKMARK_WINDOWS_BIN", SEEKMARK_WINDOWS_BIN);
    fs::path wine = FromEnvironment("SEEKMARK_WINE", "/usr/lib/wine/wine64");
    fs::path prefix =
        FromEnvironment("SEEKMARK_WINE_PREFIX",
                        (fs::path(SEEKMARK_WINDOWS_BIN).parent_path() / "wine-testnet").string());
    fs::path Server() const { return wine.parent_path() / "wineserver"; }
};

const WineSetup& Wine() {
    static const WineSetup setup;
    return setup;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Field(const std::string& object, const char* key) {
    return testnet::JsonField(object, key).value_or("<absent>");
}

// A file for the Windows program to read, and the name it reads it by (Wine's drive Z: is the
// Linux root).
std::string WriteFile(const testnet::TestNet& net, const std::string& name,
                      const std::string& text) {
    const auto path = net.TempDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return "Z:" + path.string();
}

class UnderWine : public testnet::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        if (IsSkipped())
            return;
        for (const fs::path& needed : {Wine().wine, Wine().Server(), Wine().bin / "Seekmark.exe",
                                       Wine().bin / "platform_tests.exe"}) {
            if (!fs::exists(needed))
                SEEKMARK_CANNOT_RUN(needed.string() +
                                    " is missing (scripts/test-windows builds and installs it)");
        }
        testnet::TestNetOptions options;
        options.second_segment = SecondSegment();
        net_ = std::make_unique<testnet::TestNet>(options);
        StopWineServer(); // one a run that broke off left, in whatever namespace it was
        // The first Wine program of a new prefix makes it, with a few lines on standard error
        // that would stand in the checked output of a test.
        static bool prefixReady = false;
        if (!prefixReady) {
            const auto version = Run("Seekmark.exe", {"--version"});
            ASSERT_EQ(version.exit_code, 0) << version.Describe();
            prefixReady = true;
        }
    }
    void TearDown() override {
        if (net_) {
            StopWineServer();
            net_.reset();
        }
        NetworkTest::TearDown();
    }

    // `program` (in the folder of the Windows programs) under Wine in the host namespace.
    testnet::CommandResult Run(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "WINEPREFIX=" + Wine().prefix.string(),
                                         "WINEDEBUG=-all"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(Wine().wine.string());
        argv.push_back((Wine().bin / program).string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The first run makes the prefix, which takes a while on a busy machine.
        return net_->RunInHostCommand(argv, 300s);
    }

    // Whether Wine's SendARP is a stub here, as the platform layer's own ARP test finds it.
    // `camera` answers ARP, `absent` does not.
    bool SendArpIsAStub(const std::string& camera, const std::string& absent) {
        const std::string name = "TestNetworkHost.ArpIsAnsweredByTheCameraOnly";
        const auto run = Run("platform_tests.exe", {"--gtest_filter=" + name},
                             {"SEEKMARK_TEST_INTERFACE=eth0", "SEEKMARK_TEST_HOST=10.77.0.1",
                              "SEEKMARK_TEST_CAMERA=" + camera, "SEEKMARK_TEST_ABSENT=" + absent});
        EXPECT_EQ(run.exit_code, 0) << run.Describe();
        return run.out.find("[  SKIPPED ] " + name + " (") != std::string::npos &&
               run.out.find("SendARP: a stub under Wine") != std::string::npos;
    }

    void StopWineServer() {
        net_->RunInHostCommand(
            {"env", "WINEPREFIX=" + Wine().prefix.string(), Wine().Server().string(), "-k"}, 30s);
        net_->RunInHostCommand(
            {"env", "WINEPREFIX=" + Wine().prefix.string(), Wine().Server().string(), "-w"}, 30s);
    }

    testnet::TestNet& Net() { return *net_; }
    // Whether the host has a second interface, eth1 on 10.78.0.1/24.
    virtual bool SecondSegment() const { return false; }

private:
    std::unique_ptr<testnet::TestNet> net_;
};

TEST_F(UnderWine, CommandLineListsTheCamerasAsOnLinux) {
    Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                          .Address("10.77.0.11/24")
                                          .Mac("02:53:4d:00:00:0b")
                                          .Set("title", "Charlie gate")));
    Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                          .Address("10.77.0.12/24")
                                          .Mac("02:53:4d:00:00:0c")
                                          .Set("title", "alpha door")
                                          .Set("http_port", "8080")));
    Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                          .Address("10.77.0.13/24")
                                          .LinkLocal("169.254.13.13")
                                          .Mac("02:53:4d:00:00:0d")
                                          .Set("title", "Bravo \"yard\", west")
                                          .Set("model", "VX-9")
                                          .Set("dhcp", "on")
                                          .Set("https_enabled", "yes")
                                          .Set("https_scheme", "https")
                                          .Set("https_port", "8443")));

    const auto lines = Run("Seekmark.exe", {"--list", "--timeout", "2"});
    EXPECT_EQ(lines.exit_code, 0) << lines.Describe();
    EXPECT_EQ(Lines(lines.out),
              (std::vector<std::string>{"alpha door\t10.77.0.12\t8080\t02-53-4D-00-00-0C",
                                        "Bravo \"yard\", west\t10.77.0.13\t80\t02-53-4D-00-00-0D",
                                        "Charlie gate\t10.77.0.11\t80\t02-53-4D-00-00-0B"}))
        << lines.Describe();
    EXPECT_EQ(lines.err, "");

    const auto json = Run("Seekmark.exe", {"--list", "--json", "--timeout=2"});
    EXPECT_EQ(json.exit_code, 0) << json.Describe();
    EXPECT_EQ(json.out.find('\r'), std::string::npos) << "line endings as on Linux";
    const std::vector<std::string> objects = testnet::JsonArray(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.Describe();
    testnet::ExpectTheThreeListedCameras(objects);

    const auto csv = Run("Seekmark.exe", {"--list", "--csv", "--timeout", "2"});
    EXPECT_EQ(csv.exit_code, 0) << csv.Describe();
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 4u) << csv.Describe();
    EXPECT_EQ(rows[2].rfind("\"Bravo \"\"yard\"\", west\",VX-9,10.77.0.13,", 0), 0u) << rows[2];
}

// A thousand cameras answering at once, far more than the window's table holds: the socket's
// receive buffer takes them all.
TEST_F(UnderWine, CommandLineListsABurstOfAThousand) {
    Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                          .Address("10.77.0.20/16")
                                          .Mac("02:53:4d:10:00:00")
                                          .Set("title", "Burst")),
                      {"--burst", "1000"});
    const auto run = Run("Seekmark.exe", {"--list", "--timeout", "4"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), 1000u) << run.err;
    std::set<std::string> titles;
    for (const std::string& line : lines)
        titles.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(titles.size(), 1000u);
    EXPECT_TRUE(titles.count("Burst 1") && titles.count("Burst 1000"));
}

// The request is a limited broadcast out of the interface, not one to the host's subnet: a
// camera whose DHCP failed, with a link-local address only, hears it and is listed.
TEST_F(UnderWine, CommandLineListsACameraWithALinkLocalAddressOnly) {
    Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                          .LinkLocal("169.254.21.21")
                                          .Mac("02:53:4d:00:00:15")
                                          .Set("title", "Lost lease")));
    const auto run = Run("Seekmark.exe", {"--list", "--timeout", "2"});
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"Lost lease\t169.254.21.21\t80\t02-53-4D-00-00-15"}))
        << run.Describe();
}

class UnderWineOnTwoSegments : public UnderWine {
protected:
    bool SecondSegment() const override { return true; }
};

// Each interface gets the request of its own, and --interface limits it to one.
TEST_F(UnderWineOnTwoSegments, CommandLineBroadcastsOutOfEachInterfaceOrTheChosenOne) {
    Net().StartCamsim(Net().AddCamera(
        testnet::CameraOptions().Address("10.77.0.40/24").Set("title", "First segment")));
    Net().StartCamsim(Net().AddCamera(
        testnet::CameraOptions().Address("10.78.0.40/24").Segment(1).Set("title", "Second one")));
    const struct {
        std::vector<std::string> interface;
        std::vector<std::string> titles;
    } rows[] = {
        {{}, {"First segment", "Second one"}},
        {{"--interface", "eth0"}, {"First segment"}},
        {{"--interface=eth1"}, {"Second one"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"--list", "--timeout", "2"};
        arguments.insert(arguments.end(), row.interface.begin(), row.interface.end());
        const auto run = Run("Seekmark.exe", arguments);
        EXPECT_EQ(run.exit_code, 0) << run.Describe();
        std::vector<std::string> titles;
        for (const std::string& line : Lines(run.out))
            titles.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(titles, row.titles) << run.Describe();
    }
}

TEST_F(UnderWine, CommandLineSaysWhatItSawWhenNobodyAnswers) {
    const auto json = Run("Seekmark.exe", {"--list", "--json", "--timeout", "1"});
    EXPECT_EQ(json.exit_code, 1) << json.Describe();
    EXPECT_EQ(json.out, "[]\n");
    for (const char* said :
         {"No camera found.", "The request was broadcast on: eth0.", "Nothing at all came back."})
        EXPECT_NE(json.err.find(said), std::string::npos) << said << "\n" << json.Describe();

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err; // the start of standard error
    } rows[] = {
        {"an interface that is not there",
         {"--list", "--interface", "nosuch0"},
         2,
         "Seekmark.exe: no interface 'nosuch0'"},
        {"the window, which Windows has not yet",
         {},
         2,
         "Seekmark.exe: the window is not available on Windows yet"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto run = Run("Seekmark.exe", row.arguments);
        EXPECT_EQ(run.exit_code, row.status) << run.Describe();
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << run.Describe();
    }
}

// The dry run reports every camera's row as on Linux and sends nothing: no set packet and no form
// post reach any camera (their journals show it). Its address probe, SendARP, is the next test's.
TEST_F(UnderWine, DryRunReportsEveryCameraAndSendsNothing) {
    const testnet::DryRunCameras cams = testnet::BuildDryRunNetwork(Net());
    const std::string password = WriteFile(Net(), "password", "sorel\r\n");
    const std::string plan = WriteFile(Net(), "plan.json", testnet::kDryRunPlan);
    const auto dry = Run("Seekmark.exe", {"--apply", plan, "--dry-run", "--json", "--password-file",
                                          password, "--timeout", "2"});
    EXPECT_EQ(dry.exit_code, 1) << dry.Describe();
    EXPECT_EQ(dry.out.find('\r'), std::string::npos) << "line endings as on Linux";
    testnet::ExpectTheDryRunRows(testnet::BatchRowsByMac(dry.out), dry.Describe());
    testnet::ExpectNothingSent(Net(), cams.All());
}

// The dry run's address probe is SendARP: a planned address something answers for is refused and
// a free one is ready as probed, as on Linux. SendARP is a stub under Wine, where the probe cannot
// tell (such a row reads "ready", not checked): the test is then skipped with the call's name.
TEST_F(UnderWine, DryRunRefusesAnAddressSomethingAnswersFor) {
    const testnet::DryRunCameras cams = testnet::BuildDryRunNetwork(Net());
    if (SendArpIsAStub("10.77.0.60", "10.77.0.99"))
        GTEST_SKIP() << "SendARP: a stub under Wine (ERROR_NOT_SUPPORTED): the dry run cannot "
                        "see that 10.77.0.60 is in use";
    const std::string password = WriteFile(Net(), "password", "sorel\r\n");
    const std::string plan = WriteFile(Net(), "plan.json", testnet::kDryRunPlan);
    const auto dry = Run("Seekmark.exe", {"--apply", plan, "--dry-run", "--json", "--password-file",
                                          password, "--timeout", "2"});
    EXPECT_EQ(dry.exit_code, 1) << dry.Describe();
    testnet::ExpectTheProbedRows(testnet::BatchRowsByMac(dry.out), dry.Describe());
    testnet::ExpectNothingSent(Net(), cams.All());
}

// --set sends a set-packet camera its settings (the packet is broadcast out of the interface
// through Winsock) and a form-post camera its form; a wrong password is reported before anything
// is sent; the follow-up search confirms each, and a search of its own finds them there.
TEST_F(UnderWine, SetTakesEachChannelAndReportsAWrongPasswordBeforeSending) {
    const int p = Net().AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.30/24")
                                      .Mac("02:53:4d:00:03:02")
                                      .Set("title", "Packet P")
                                      .Set("password", "sorel"));
    const int f = Net().AddCamera(testnet::CameraOptions()
                                      .Address("10.77.0.40/24")
                                      .Mac("02:53:4d:00:03:01")
                                      .Set("title", "Form F")
                                      .Set("info_version", "10")
                                      .Set("password", "sorel"));
    for (int cam : {p, f})
        Net().StartCamsim(cam);
    const std::string wrong = WriteFile(Net(), "wrong", "sorrel\n");
    const std::string right = WriteFile(Net(), "right", "sorel\n");
    const auto set = [](const char* mac, const char* ip, const std::string& passwordFile) {
        return std::vector<std::string>{
            "--set",     mac,           "--ip",      ip,  "--mask",          "255.255.255.0",
            "--gateway", "10.77.0.254", "--timeout", "2", "--password-file", passwordFile};
    };

    // The form-post camera has an address of its own: the login is checked over HTTP before
    // anything is sent, and the wrong password is reported for it.
    const auto refused = Run("Seekmark.exe", set("02-53-4D-00-03-01", "10.77.0.140", wrong));
    EXPECT_EQ(refused.exit_code, 1) << refused.Describe();
    EXPECT_NE(refused.out.find("refused\tPassword is incorrect"), std::string::npos)
        << refused.Describe();

    const auto form = Run("Seekmark.exe", set("02-53-4D-00-03-01", "10.77.0.140", right));
    EXPECT_EQ(form.exit_code, 0) << form.Describe();
    EXPECT_NE(form.out.find("10.77.0.140\tdone"), std::string::npos) << form.Describe();
    const auto posts = Net().WaitForJournal(f, "\"action\":\"config_mng\"", 1);
    ASSERT_EQ(posts.size(), 1u); // the refused run sent nothing
    EXPECT_EQ(testnet::JsonField(posts[0], "result").value_or(""), "accepted") << posts[0];

    const auto packet = Run("Seekmark.exe", set("02-53-4D-00-03-02", "10.77.0.130", right), {});
    EXPECT_EQ(packet.exit_code, 0) << packet.Describe();
    EXPECT_NE(packet.out.find("10.77.0.130\tdone"), std::string::npos) << packet.Describe();
    EXPECT_EQ(testnet::LanSetResults(Net(), p), std::vector<std::string>{"accepted"}); // sent once

    const auto list = Run("Seekmark.exe", {"--list", "--json", "--timeout", "2"});
    std::map<std::string, std::string> listed;
    for (const std::string& camera : testnet::JsonArray(list.out))
        listed[Field(camera, "mac")] = Field(camera, "ip");
    EXPECT_EQ(listed["02-53-4D-00-03-01"], "10.77.0.140") << list.Describe();
    EXPECT_EQ(listed["02-53-4D-00-03-02"], "10.77.0.130") << list.Describe();
}

// The platform layer's network tests, each run alone. A test the Windows side skipped is skipped
// here with its message only when that is the one call Wine stubs for it (the table); any other
// skip ("needs the test network" when the environment did not reach the Windows process, "needs an
// administrator", a new one) fails.
struct PlatformTest {
    const char* name;
    const char* stub; // the start of the only skip message taken, or nullptr: none is
};

void PrintTo(const PlatformTest& test, std::ostream* out) {
    *out << test.name;
}

class PlatformUnderWine : public UnderWine, public ::testing::WithParamInterface<PlatformTest> {};

TEST_P(PlatformUnderWine, Passes) {
    for (const auto& [address, auth] :
         {std::pair{"10.77.0.11/24", "digest"}, std::pair{"10.77.0.12/24", "basic"}})
        Net().StartCamsim(Net().AddCamera(testnet::CameraOptions()
                                              .Address(address)
                                              .Set("https_enabled", "yes")
                                              .Set("https_port", "8443")
                                              .Set("auth", auth)
                                              .Set("password", "s3cret")));
    const std::string name = GetParam().name;
    const auto run =
        Run("platform_tests.exe", {"--gtest_filter=" + name},
            {"SEEKMARK_TEST_INTERFACE=eth0", "SEEKMARK_TEST_HOST=10.77.0.1",
             "SEEKMARK_TEST_CAMERA=10.77.0.11", "SEEKMARK_TEST_BASIC_CAMERA=10.77.0.12",
             "SEEKMARK_TEST_ABSENT=10.77.0.99"});
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    // A skip's message is the line after gtest's "<file>:<line>: Skipped".
    std::vector<std::string> lines = Lines(run.out);
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    if (run.out.find("[  SKIPPED ] " + name + " (") != std::string::npos) {
        std::string message = "(no message)";
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string tail = ": Skipped";
            if (lines[i].size() > tail.size() &&
                lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0)
                message = lines[i + 1];
        }
        const char* stub = GetParam().stub;
        if (stub != nullptr && message.rfind(stub, 0) == 0)
            GTEST_SKIP() << name << " under Wine: " << message;
        FAIL() << name << " was skipped, and not for the call Wine stubs for it"
               << (stub ? std::string(" (\"") + stub + "\")" : std::string()) << ": " << message
               << "\n"
               << run.Describe();
    }
    EXPECT_NE(run.out.find("[       OK ] " + name), std::string::npos) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    NetworkTests, PlatformUnderWine,
    ::testing::Values(
        PlatformTest{"TestNetworkHost.AdaptersAddressTableAndBroadcastInterfacesAgree", nullptr},
        PlatformTest{"TestNetworkHost.EchoIsAnsweredByTheCameraOnly", nullptr},
        PlatformTest{"TestNetworkHost.ArpIsAnsweredByTheCameraOnly", "SendARP: a stub under Wine"},
        PlatformTest{"TestNetworkHost.LinkLocalAddressIsAddedAndRemoved",
                     "AddIPAddress: a stub under Wine"},
        PlatformTest{"TestNetworkBroadcast.RequestOutOfTheChosenInterfaceIsAnswered", nullptr},
        PlatformTest{"TestNetworkHttps.BasicAnswerGetsTheBody", nullptr},
        PlatformTest{"TestNetworkHttps.DigestAnswerGetsTheBody",
                     "Digest over WinHTTP: Wine has no WDigest security package"}),
    [](const ::testing::TestParamInfo<PlatformTest>& info) {
        std::string name = info.param.name;
        return name.substr(name.find('.') + 1);
    });

} // namespace
} // namespace seekmark
