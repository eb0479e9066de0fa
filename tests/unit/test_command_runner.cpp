// Start-up's commands are started and left to themselves: the program never waits for them.
// The firewall's are queued to one worker that runs them in order. The end of the run joins
// every thread that waits for a command without waiting for the command itself.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// Run at exit after the destructors of the runner and the firewall worker: ends the process with
// status 3 when a thread besides the main one is still there (one that was just joined may be
// listed for a moment longer, so it is given two seconds to go).
void ExitWithThreeIfThreadsAreLeft() {
    const timespec tenth{0, 100'000'000};
    for (int waited = 0; waited < 20 && ThreadCount() != 1; ++waited)
        nanosleep(&tenth, nullptr);
    if (ThreadCount() != 1)
        _exit(3);
}

// Runs a command that takes half a minute, through the real runner, in place of each it is given.
class SlowRealRunner : public CommandRunner {
public:
    explicit SlowRealRunner(CommandRunner& real) : real_(real) {}
    void SpawnDetached(const std::vector<std::string>&) override {
        real_.SpawnDetached({"sleep", "30"});
    }
    void RunToEnd(const std::vector<std::string>&) override { real_.RunToEnd({"sleep", "30"}); }

private:
    CommandRunner& real_;
};

// At the end of the run a command still running is not waited for, yet no thread is left: the
// one reaping a started command and the firewall's worker, busy with a command, are both joined.
TEST(CommandRunnerDeathTest, TheEndOfTheRunJoinsItsThreadsWithoutWaitingForTheCommands) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Before the runner and the worker are made, so that it runs after they are gone.
            std::atexit(ExitWithThreeIfThreadsAreLeft);
            alarm(10); // an end of the run that waits for the commands is ended by SIGALRM
            // The commands outlive this process: they must not hold the death test's pipe open.
            for (int fd = 3; fd < 1024; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            SlowRealRunner slow(TheCommandRunner());
            SetCommandRunner(&slow);
            TheCommandRunner().SpawnDetached({"started"});
            AddFirewallException("/opt/seekmark/Seekmark", "Orvane II", 41234);
            if (WaitForFirewallCommands(200ms))
                _exit(4); // the command ended already: nothing would be left to wait for
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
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
