// The real program, started inside the host namespace of a test network, offscreen, with its
// firewall command and message boxes recorded instead of performed.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/network_test.h"
#include "tests/e2e/testnet.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment the program runs with: no display, its own runtime folder (the instance lock
// lives there), and recorders for commands and message boxes.
std::string ProgramEnvironment(const fs::path& dir) {
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    return "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() +
           "' SEEKMARK_RECORD_COMMANDS='" + (dir / "commands.log").string() +
           "' SEEKMARK_RECORD_MESSAGES='" + (dir / "messages.log").string() + "'";
}

std::string LinkLocalAddresses(const testnet::TestNet& net) {
    const auto r = net.RunInHostCommand({"sh", "-c", "ip -4 -o addr show | grep 169.254 || true"});
    return r.out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

using Program = testnet::NetworkTest;

TEST_F(Program, ASecondStartExitsAndTheFirstEndsCleanlyOnSigterm) {
    {
        testnet::TestNet net;
        const fs::path dir = net.TempDir();
        const std::string env = ProgramEnvironment(dir);
        const std::string program = SEEKMARK_PROGRAM;

        // The first instance in the background; a subshell records its exit code.
        const auto started = net.RunInHostCommand(
            {"sh", "-c",
             "(env " + env + " '" + program + "' & echo $! > '" + (dir / "first.pid").string() +
                 "'; wait $!; echo $? > '" + (dir / "first.rc").string() + "') >'" +
                 (dir / "first.log").string() + "' 2>&1 &"});
        ASSERT_TRUE(started.Ok()) << started.Describe();
        // Up: the link-local address is there (it is made while the window is created) and the
        // first search has ended with its message.
        ASSERT_TRUE(WaitFor([&] { return !LinkLocalAddresses(net).empty(); }, 20s))
            << ReadFile(dir / "first.log");
        ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "messages.log").empty(); }, 30s))
            << ReadFile(dir / "first.log");
        EXPECT_EQ(ReadFile(dir / "messages.log"), "Orvane II\tNo camera found\n");

        const auto second =
            net.RunInHostCommand({"sh", "-c", "env " + env + " '" + program + "'"}, 20s);
        EXPECT_FALSE(second.timed_out);
        EXPECT_EQ(second.exit_code, 0) << second.Describe();
        EXPECT_FALSE(fs::exists(dir / "first.rc")) << "the first instance still runs";
        EXPECT_EQ(ReadFile(dir / "messages.log"), "Orvane II\tNo camera found\n")
            << "the second start shows nothing";

        const std::string pid = ReadFile(dir / "first.pid");
        ASSERT_FALSE(pid.empty());
        ASSERT_TRUE(net.RunInHostCommand({"sh", "-c", "kill -TERM " + pid}).Ok());
        ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "first.rc"); }, 20s))
            << ReadFile(dir / "first.log");
        EXPECT_EQ(ReadFile(dir / "first.rc"), "0\n") << ReadFile(dir / "first.log");
        EXPECT_EQ(LinkLocalAddresses(net), "") << "the temporary address is removed on SIGTERM";

        // One firewall command, from the first instance only.
        const std::string commands = ReadFile(dir / "commands.log");
        EXPECT_EQ(std::count(commands.begin(), commands.end(), '\n'), 1) << commands;
        EXPECT_NE(commands.find("\tOrvane II\n"), std::string::npos) << commands;
    }
}

TEST_F(Program, WithoutTheViewerModuleItSaysSoAndChangesNothing) {
    testnet::TestNet net;
    const fs::path dir = net.TempDir();
    const fs::path programDir = dir / "install";
    fs::create_directories(programDir);
    const fs::path built = SEEKMARK_PROGRAM;
    fs::copy_file(built, programDir / "Seekmark");
    fs::copy_file(built.parent_path() / "Seekmark.exe.manifest",
                  programDir / "Seekmark.exe.manifest");

    const auto run = net.RunInHostCommand(
        {"sh", "-c",
         "env " + ProgramEnvironment(dir) + " '" + (programDir / "Seekmark").string() + "'"},
        30s);
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(ReadFile(dir / "messages.log"), "Error\tCan not find Vidro.ocx\n");
    EXPECT_FALSE(fs::exists(dir / "commands.log")) << "no firewall change";
    EXPECT_EQ(LinkLocalAddresses(net), "") << "no address change";
}

} // namespace
} // namespace seekmark
