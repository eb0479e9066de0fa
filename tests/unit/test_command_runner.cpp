// Start-up's commands are started and left to themselves: the program never waits for them.
// The firewall's are queued to one worker that runs them in order.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "platform/command_runner.h"
#include "platform/system_commands.h"
#include "platform/udp_socket.h"

namespace seekmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CommandRunner, ASlowCommandRunsOnWithoutBeingWaitedFor) {
    const fs::path marker =
        fs::temp_directory_path() / ("seekmark-runner-" + std::to_string(::getpid()));
    fs::remove(marker);
    TheCommandRunner().SpawnDetached(
        {"/bin/sh", "-c", "sleep 1; echo done > \"$0\"", marker.string()});
    EXPECT_FALSE(fs::exists(marker)) << "the caller was held until the command ended";

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(marker)) << "the command did run";
    fs::remove(marker);
}

class Recorder : public CommandRunner {
public:
    void SpawnDetached(const std::vector<std::string>& argv) override { calls.push_back(argv); }
    std::vector<std::vector<std::string>> calls;
};

// What the scripts do is run against stand-ins of the firewall tools in
// test_firewall_opening.cpp; here, that they are started through a shell with a fixed search path
// and nothing else of the caller's environment, marked as this user's, the opening for the one
// port asked for on the interfaces the search sends on.
TEST(FirewallException, OpensAndClosesThroughAShellMarkedAsThisUsers) {
    Recorder recorder;
    SetCommandRunner(&recorder);
    AddFirewallException("/opt/seekmark/Seekmark", "Orvane II", 41234);
    RemoveFirewallException("Orvane II");
    SetCommandRunner(nullptr);
    ASSERT_TRUE(WaitForFirewallCommands(10s));
    const std::string mark = "seekmark-discovery-" + std::to_string(::getuid());
    EXPECT_EQ(FirewallRuleMark(), mark);
    const std::string path = std::string("PATH=") + kFirewallPath;
    std::vector<std::string> opening = {"/usr/bin/env",       "-i", path, "/bin/sh", "-c",
                                        FirewallOpenScript(), "sh", mark, "41234"};
    for (const BroadcastInterface& interface : UdpSocket::ListBroadcastInterfaces())
        opening.push_back(interface.name);
    const std::vector<std::vector<std::string>> expected = {
        opening,
        {"/usr/bin/env", "-i", path, "/bin/sh", "-c", FirewallCloseScript(), "sh", mark},
    };
    EXPECT_EQ(recorder.calls, expected);
}

TEST(CommandRecorder, WritesOneLinePerCommandWhateverItsArgumentsHold) {
    const fs::path log =
        fs::temp_directory_path() / ("seekmark-recorder-" + std::to_string(::getpid()));
    fs::remove(log);
    RecordingCommandRunner recorder(log.string());
    recorder.SpawnDetached({"/bin/sh", "-c", "first line\nsecond line", "sh", "a b"});
    recorder.SpawnDetached({"true"});
    RecordingCommandRunner("").SpawnDetached({"dropped"});
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "/bin/sh\t-c\tfirst line\\nsecond line\tsh\ta b\ntrue\n");
    fs::remove(log);
}

} // namespace
} // namespace seekmark
