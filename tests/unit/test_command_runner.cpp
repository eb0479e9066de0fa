// Start-up's commands are started and left to themselves: the program never waits for them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/command_runner.h"
#include "platform/system_commands.h"

namespace seekmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CommandRunner, ASlowCommandRunsOnWithoutBeingWaitedFor) {
    const fs::path marker = fs::temp_directory_path() /
                            ("seekmark-runner-" + std::to_string(::getpid()));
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

TEST(FirewallException, OpensTheDiscoveryRepliesThroughADetachedShell) {
    Recorder recorder;
    SetCommandRunner(&recorder);
    AddFirewallException("/opt/seekmark/Seekmark", "Orvane II");
    SetCommandRunner(nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const auto& argv = recorder.calls[0];
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], "/bin/sh");
    EXPECT_EQ(argv[3], "/opt/seekmark/Seekmark");
    EXPECT_EQ(argv[4], "Orvane II");
    // Both firewalls are asked only when active, and only for UDP from the discovery port.
    EXPECT_NE(argv[2].find("firewall-cmd --state"), std::string::npos);
    EXPECT_NE(argv[2].find("source-port port=\"4416\" protocol=\"udp\""), std::string::npos);
    EXPECT_NE(argv[2].find("Status: active"), std::string::npos);
    EXPECT_NE(argv[2].find("ufw allow proto udp from any port 4416"), std::string::npos);
}

} // namespace
} // namespace seekmark
