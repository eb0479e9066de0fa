// The program, started inside the host namespace of a test network, offscreen: as built for the
// simulated network (Seekmark-simnet, the shipped main() with its firewall commands and message
// boxes recorded instead of performed), and the shipped build itself where a test needs no host
// service at all.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The build for the simulated network, beside the shipped program.
std::string SimnetProgram() {
    return (fs::path(SEEKMARK_PROGRAM).parent_path() / "Seekmark-simnet").string();
}

// The environment the program runs with: no display, its own runtime folder (the instance lock
// and socket live there), a temporary folder of its own (to see that nothing lands there), and
// the files the simulated-network build records its commands and message boxes in.
std::vector<std::string> ProgramEnvironmentList(const fs::path& dir) {
    for (const char* folder : {"runtime", "tmp"}) {
        fs::create_directories(dir / folder);
        chmod((dir / folder).c_str(), 0700);
    }
    return {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
            "TMPDIR=" + (dir / "tmp").string(),
            "SEEKMARK_RECORD_COMMANDS=" + (dir / "commands.log").string(),
            "SEEKMARK_RECORD_MESSAGES=" + (dir / "messages.log").string()};
}

std::string ProgramEnvironment(const fs::path& dir) {
    std::string text;
    for (const std::string& setting : ProgramEnvironmentList(dir)) {
        const auto equals = setting.find('=');
        text += (text.empty() ? "" : " ") + setting.substr(0, equals + 1) + "'" +
                setting.substr(equals + 1) + "'";
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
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
        const std::string program = SimnetProgram();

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
        // The port the first search's discovery socket is bound to, while it listens.
        std::string searchPort;
        ASSERT_TRUE(WaitFor(
            [&] {
                searchPort = net.RunInHostCommand({"sh", "-c",
                                                   "ss -Hulnp | grep \"pid=$(cat '" +
                                                       (dir / "first.pid").string() +
                                                       "'),\" | awk '{print $4}' | sed 's/.*://'"})
                                 .out;
                return !searchPort.empty();
            },
            20s))
            << ReadFile(dir / "first.log");
        ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "messages.log").empty(); }, 30s))
            << ReadFile(dir / "first.log");
        EXPECT_EQ(ReadFile(dir / "messages.log"), "Orvane II\tNo camera found\n");

        // The instance's lock and socket are in the user's runtime folder, where no other user
        // can take their names; nothing of it is in the temporary folder.
        const std::string key = "DeravIvidaZov-" + std::to_string(::getuid());
        EXPECT_TRUE(fs::exists(dir / "runtime" / (key + ".lock")));
        EXPECT_TRUE(fs::is_socket(dir / "runtime" / (key + ".socket")));
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "something of the instance in the temp folder";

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

        // The firewall opened at start, for the one port the search used, and closed at the end,
        // by the first instance only.
        const std::string mark = "seekmark-discovery-" + std::to_string(::getuid());
        const std::vector<std::string> commands = Lines(ReadFile(dir / "commands.log"));
        ASSERT_EQ(commands.size(), 2u) << ReadFile(dir / "commands.log");
        EXPECT_NE(commands[0].find("udp dport \"$port\""), std::string::npos) << commands[0];
        EXPECT_EQ(commands[1].find("insert"), std::string::npos) << commands[1];
        for (const std::string& command : commands)
            EXPECT_EQ(command.rfind("/usr/bin/env\t-i\tPATH=/usr/sbin:/usr/bin:/sbin:/bin\t/bin/sh"
                                    "\t-c\t",
                                    0),
                      0u)
                << command;
        // The mark, the search's port and the one interface the search sends on.
        const std::string opening = "\t" + mark + "\t";
        const std::size_t markAt = commands[0].rfind(opening);
        ASSERT_NE(markAt, std::string::npos) << commands[0];
        EXPECT_EQ(commands[0].substr(markAt + opening.size()),
                  searchPort.substr(0, searchPort.size() - 1) + "\teth0")
            << "the opening is not for the search's socket on the test network's interface";
        EXPECT_EQ(commands[1].substr(commands[1].size() - mark.size() - 1), "\t" + mark)
            << commands[1];
    }
}

TEST_F(Program, WithoutTheViewerModuleItSaysSoAndChangesNothing) {
    testnet::TestNet net;
    const fs::path dir = net.TempDir();
    const fs::path programDir = dir / "install";
    fs::create_directories(programDir);
    const fs::path built = SimnetProgram();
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

// Starts the program in the background in the host namespace; its process id lands in
// `<name>.pid` and, once it has ended, its exit status in `<name>.rc`.
void StartInBackground(const testnet::TestNet& net, const fs::path& dir, const std::string& name) {
    const auto started =
        net.RunInHostCommand({"sh", "-c",
                              "(env " + ProgramEnvironment(dir) + " '" + SimnetProgram() +
                                  "' & echo $! > '" + (dir / (name + ".pid")).string() +
                                  "'; wait $!; echo $? > '" + (dir / (name + ".rc")).string() +
                                  "') >'" + (dir / (name + ".log")).string() + "' 2>&1 &"});
    ASSERT_TRUE(started.Ok()) << started.Describe();
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / (name + ".pid")).empty(); }, 10s));
}

std::string Pid(const fs::path& dir, const std::string& name) {
    std::string pid = ReadFile(dir / (name + ".pid"));
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    return pid;
}

// The link-local address outlives no crash: killed alone, the program leaves it to its helper,
// which removes it; killed together with its helper, it leaves it to the next start, which removes
// it as nobody's. The mark survives the longest interface name, or the next start could not tell
// the address as ours.
TEST_F(Program, ALinkLocalAddressOutlivesNoCrash) {
    testnet::TestNetOptions options;
    options.host_interface = "abcdefghijklmno";
    testnet::TestNet net(options);
    const fs::path dir = net.TempDir();
    ProgramEnvironment(dir);

    StartInBackground(net, dir, "first");
    ASSERT_TRUE(WaitFor([&] { return !LinkLocalAddresses(net).empty(); }, 20s))
        << ReadFile(dir / "first.log");
    EXPECT_NE(LinkLocalAddresses(net).find(" abcdefghijkl:sm"), std::string::npos)
        << LinkLocalAddresses(net);
    ASSERT_TRUE(net.RunInHostCommand({"kill", "-KILL", Pid(dir, "first")}).Ok());
    EXPECT_TRUE(WaitFor([&] { return LinkLocalAddresses(net).empty(); }, 10s))
        << "left after SIGKILL: " << LinkLocalAddresses(net);

    StartInBackground(net, dir, "second");
    ASSERT_TRUE(WaitFor([&] { return !LinkLocalAddresses(net).empty(); }, 20s))
        << ReadFile(dir / "second.log");
    // The program and everything it started, the helper included.
    const std::string pid = Pid(dir, "second");
    const auto killed = net.RunInHostCommand(
        {"sh", "-c", "kill -KILL $(cat /proc/" + pid + "/task/*/children) " + pid});
    ASSERT_TRUE(killed.Ok()) << killed.Describe();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "second.rc"); }, 10s));
    const std::string leftover = LinkLocalAddresses(net);
    ASSERT_NE(leftover, "") << "nothing left to test the next start with";

    // The next start removes the leftover and makes its own, which it removes when it ends.
    // It is up once its first search has ended with its message.
    const std::size_t messages = Lines(ReadFile(dir / "messages.log")).size();
    StartInBackground(net, dir, "third");
    ASSERT_TRUE(
        WaitFor([&] { return Lines(ReadFile(dir / "messages.log")).size() > messages; }, 30s))
        << ReadFile(dir / "third.log");
    ASSERT_TRUE(net.RunInHostCommand({"kill", "-TERM", Pid(dir, "third")}).Ok());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "third.rc"); }, 20s))
        << ReadFile(dir / "third.log");
    EXPECT_EQ(ReadFile(dir / "third.rc"), "0\n") << ReadFile(dir / "third.log");
    EXPECT_EQ(LinkLocalAddresses(net), "") << "the leftover stayed:\n" << leftover;
}

// The shipped program answers to no test switch: with the variables the simulated-network build
// obeys, it still shows its message box to a user (here nobody clicks, so it waits until it is
// ended) and records nothing. It is started where it stops before any host service: without its
// viewer module.
TEST_F(Program, TheShippedProgramObeysNoTestSwitch) {
    const std::string shipped = ReadFile(SEEKMARK_PROGRAM);
    ASSERT_FALSE(shipped.empty());
    for (const char* name : {"SEEKMARK_RECORD_MESSAGES", "SEEKMARK_RECORD_COMMANDS"})
        EXPECT_EQ(shipped.find(name), std::string::npos) << name << " in the shipped program";

    testnet::TestNet net;
    const fs::path dir = net.TempDir();
    const fs::path programDir = dir / "install";
    fs::create_directories(programDir);
    const fs::path built = SEEKMARK_PROGRAM;
    fs::copy_file(built, programDir / "Seekmark");
    fs::copy_file(built.parent_path() / "Seekmark.exe.manifest",
                  programDir / "Seekmark.exe.manifest");

    std::vector<std::string> argv = {"env"};
    for (const std::string& setting : ProgramEnvironmentList(dir))
        argv.push_back(setting);
    argv.push_back((programDir / "Seekmark").string());
    const auto run = net.RunInHostCommand(argv, 5s);
    EXPECT_TRUE(run.timed_out) << "the box was answered without a user: " << run.Describe();
    EXPECT_FALSE(fs::exists(dir / "messages.log")) << ReadFile(dir / "messages.log");
    EXPECT_FALSE(fs::exists(dir / "commands.log"));
    EXPECT_EQ(LinkLocalAddresses(net), "");
}

// Stand-ins of the firewall tools for the shipped program, which runs them with a fixed search
// path: bound over /usr/sbin in a mount namespace of the program's own. A firewalld host whose
// nft keeps its rules in a file of the folder DIR and takes a second to insert one, noting in
// `opening` that it has begun. iptables and firewall-cmd find nothing, so no real firewall of the
// namespace is looked at.
constexpr const char* kSlowNft = R"sh(#!/bin/sh
dir=DIR
case "$*" in
"list chain inet firewalld filter_INPUT") exit 0 ;;
"-a list chain inet firewalld filter_INPUT")
    echo 'table inet firewalld {'
    echo '	chain filter_INPUT {'
    sed 's/^/		/' "$dir/rules"
    echo '	}'
    echo '}' ;;
"insert rule inet firewalld filter_INPUT "*)
    : > "$dir/opening"
    sleep 1
    echo "nft $*" >> "$dir/changes.log"
    shift 5
    echo "$* # handle $(($(wc -l < "$dir/rules") + 7))" >> "$dir/rules" ;;
"delete rule inet firewalld filter_INPUT handle "*)
    echo "nft $*" >> "$dir/changes.log"
    grep -v " # handle $7\$" "$dir/rules" > "$dir/rules.new"
    mv "$dir/rules.new" "$dir/rules" ;;
*) exit 1 ;;
esac
)sh";

// A SIGTERM while the opening still runs: the closing waits for it, so the shipped program (which
// runs the firewall commands) leaves no rule behind, and ends normally. The commands take the
// fixed search path, never the caller's: an nft first on the caller's is never run.
TEST_F(Program, ASigtermRightAfterStartLeavesNoFirewallRule) {
    testnet::TestNet net;
    const fs::path dir = net.TempDir();
    const fs::path tools = dir / "firewall";
    fs::create_directories(tools / "bin");
    fs::create_directories(tools / "decoy");
    std::string nft = kSlowNft;
    nft.replace(nft.find("DIR"), 3, "'" + tools.string() + "'");
    std::ofstream(tools / "bin" / "nft") << nft;
    for (const char* name : {"iptables", "firewall-cmd"})
        std::ofstream(tools / "bin" / name) << "#!/bin/sh\nexit 1\n";
    std::ofstream(tools / "decoy" / "nft")
        << "#!/bin/sh\n: > '" << (tools / "decoy-ran").string() << "'\nexit 1\n";
    for (const fs::path& file : {tools / "bin" / "nft", tools / "bin" / "iptables",
                                 tools / "bin" / "firewall-cmd", tools / "decoy" / "nft"})
        fs::permissions(file, fs::perms::owner_all);
    std::ofstream(tools / "rules").close();
    std::ofstream(tools / "launch")
        << "mount --bind '" << (tools / "bin").string() << "' /usr/sbin || exit 97\nPATH='"
        << (tools / "decoy").string() << "':\"$PATH\" exec env " << ProgramEnvironment(dir) << " '"
        << SEEKMARK_PROGRAM << "'\n";

    const auto started = net.RunInHostCommand(
        {"sh", "-c",
         "(unshare --mount --propagation private /bin/sh '" + (tools / "launch").string() +
             "' & echo $! > '" + (dir / "first.pid").string() + "'; wait $!; echo $? > '" +
             (dir / "first.rc").string() + "') >'" + (dir / "first.log").string() + "' 2>&1 &"});
    ASSERT_TRUE(started.Ok()) << started.Describe();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tools / "opening"); }, 30s))
        << ReadFile(dir / "first.log");
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "first.pid").empty(); }, 10s));
    ASSERT_TRUE(net.RunInHostCommand({"kill", "-TERM", Pid(dir, "first")}).Ok());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "first.rc"); }, 30s))
        << ReadFile(dir / "first.log");
    EXPECT_EQ(ReadFile(dir / "first.rc"), "0\n") << ReadFile(dir / "first.log");

    const std::vector<std::string> changes = Lines(ReadFile(tools / "changes.log"));
    ASSERT_EQ(changes.size(), 2u) << ReadFile(tools / "changes.log");
    EXPECT_EQ(changes[0].rfind("nft insert rule inet firewalld filter_INPUT iifname { \"eth0\" } "
                               "udp sport 4416 udp dport ",
                               0),
              0u)
        << changes[0];
    EXPECT_FALSE(fs::exists(tools / "decoy-ran")) << "the caller's search path was taken";
    EXPECT_EQ(changes[1], "nft delete rule inet firewalld filter_INPUT handle 7");
    EXPECT_EQ(ReadFile(tools / "rules"), "") << "a rule was left behind";
    EXPECT_EQ(LinkLocalAddresses(net), "");
}

} // namespace
} // namespace seekmark
