// The firewall opening's scripts, run against stand-ins of nft, iptables and firewall-cmd that
// only record what they are asked to change and answer as a host with firewalld (nftables or
// iptables back end), with ufw, or with no firewall would. Nothing here touches a real firewall:
// the stand-ins come first on the scripts' search path.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "platform/system_commands.h"
#include "platform/udp_socket.h"

extern char** environ;

namespace seekmark {
namespace {

namespace fs = std::filesystem;

// Each stand-in logs "<tool> <arguments>" for every call that would change the firewall, and
// lists one rule of this user's and one of another user's where the firewall of FAKE_FIREWALL
// keeps its rules.
constexpr const char* kNft = R"sh(#!/bin/sh
case "$*" in
"list chain inet firewalld filter_INPUT")
    [ "$FAKE_FIREWALL" = firewalld-nft ] ;;
"-a list chain inet firewalld filter_INPUT")
    [ "$FAKE_FIREWALL" = firewalld-nft ] || exit 1
    echo 'table inet firewalld {'
    echo '	chain filter_INPUT {'
    echo "		udp sport 4416 udp dport 30000-40000 accept comment \"$FAKE_MARK\" # handle 7"
    echo '		udp sport 4416 udp dport 30000-40000 accept comment "seekmark-discovery-4242" # handle 9'
    echo '		ct state established,related accept # handle 3'
    echo '	}'
    echo '}' ;;
*) echo "nft $*" >> "$FAKE_LOG" ;;
esac
)sh";

constexpr const char* kIptables = R"sh(#!/bin/sh
chain_here() {
    case "$FAKE_FIREWALL:$1" in
    ufw:ufw-user-input|ufw:INPUT|firewalld-iptables:INPUT) return 0 ;;
    esac
    return 1
}
case "$*" in
"-w -n -L "*) chain_here "$4" ;;
"-w -S "*)
    chain_here "$3" || exit 1
    [ "$3" = INPUT ] && [ "$FAKE_FIREWALL" = ufw ] && exit 0
    echo "-A $3 -p udp -m udp --sport 4416 --dport 30000:40000 -m comment --comment $FAKE_MARK -j ACCEPT"
    echo "-A $3 -p udp -m udp --sport 4416 --dport 30000:40000 -m comment --comment seekmark-discovery-4242 -j ACCEPT" ;;
*) echo "iptables $*" >> "$FAKE_LOG" ;;
esac
)sh";

constexpr const char* kFirewallCmd = R"sh(#!/bin/sh
case "$*" in
--state) [ "$FAKE_FIREWALL" = firewalld-nft ] || [ "$FAKE_FIREWALL" = firewalld-iptables ] ;;
*) echo "firewall-cmd $*" >> "$FAKE_LOG" ;;
esac
)sh";

class FirewallScripts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("seekmark-firewall-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        for (const auto& [name, body] : {std::pair{"nft", kNft}, std::pair{"iptables", kIptables},
                                         std::pair{"firewall-cmd", kFirewallCmd}}) {
            const fs::path path = dir_ / "bin" / name;
            std::ofstream(path) << body;
            fs::permissions(path, fs::perms::owner_all);
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `script` as the program starts it (after the mark, `port` when not empty), on the host
    // FAKE_FIREWALL describes; returns the changes asked for, one a line.
    std::vector<std::string> Run(const std::string& script, const std::string& firewall,
                                 const std::string& port = "",
                                 const std::vector<std::string>& interfaces = {"eth0", "wlan0"}) {
        const fs::path log = dir_ / "changes.log";
        fs::remove(log);
        std::ofstream(log).close();
        const std::string mark = FirewallRuleMark();
        std::vector<std::string> env = {"PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin",
                                        "FAKE_FIREWALL=" + firewall, "FAKE_MARK=" + mark,
                                        "FAKE_LOG=" + log.string()};
        std::vector<std::string> args = {"/bin/sh", "-c", script, "sh", mark};
        if (!port.empty()) {
            args.push_back(port);
            args.insert(args.end(), interfaces.begin(), interfaces.end());
        }
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << firewall;
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path dir_;
};

TEST_F(FirewallScripts, OpenOnlyTheRepliesToTheDiscoveryPortReplacingThisUsersStaleRule) {
    const std::string mark = FirewallRuleMark();
    const std::string ours =
        "-p udp -m udp --sport 4416 --dport 30000:40000 -m comment --comment " + mark +
        " -j ACCEPT";
    const auto fresh = [&](const char* interface) {
        return std::string("-i ") + interface +
               " -p udp --sport 4416 --dport 41234 -m comment --comment " + mark + " -j ACCEPT";
    };
    const struct {
        const char* firewall;
        std::vector<std::string> changes;
    } cases[] = {
        {"firewalld-nft",
         {"nft delete rule inet firewalld filter_INPUT handle 7",
          "nft insert rule inet firewalld filter_INPUT iifname { \"eth0\", \"wlan0\" } udp sport "
          "4416 udp dport 41234 accept comment \"" +
              mark + "\""}},
        {"ufw",
         {"iptables -w -D ufw-user-input " + ours, "iptables -w -I ufw-user-input " + fresh("eth0"),
          "iptables -w -I ufw-user-input " + fresh("wlan0")}},
        {"firewalld-iptables",
         {"iptables -w -D INPUT " + ours, "iptables -w -I INPUT " + fresh("eth0"),
          "iptables -w -I INPUT " + fresh("wlan0")}},
        {"none", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(FirewallOpenScript(), c.firewall, "41234"), c.changes) << c.firewall;
}

// Only the interfaces the search sends on: a name that is not a plain interface name is left
// out, and without any interface nothing opens (the stale rule still goes).
TEST_F(FirewallScripts, OpenOnlyOnPlainlyNamedInterfaces) {
    const std::string mark = FirewallRuleMark();
    const std::string staleGone = "nft delete rule inet firewalld filter_INPUT handle 7";
    const auto opened = [&](const std::string& set) {
        return std::vector<std::string>{
            staleGone, "nft insert rule inet firewalld filter_INPUT iifname { " + set +
                           " } udp sport 4416 udp dport 41234 accept "
                           "comment \"" +
                           mark + "\""};
    };
    const struct {
        const char* name;
        std::vector<std::string> interfaces;
        std::vector<std::string> changes;
    } cases[] = {
        {"one", {"enp3s0"}, opened("\"enp3s0\"")},
        {"a VLAN's", {"eth0.100", "br-lan_2"}, opened("\"eth0.100\", \"br-lan_2\"")},
        {"odd ones left out",
         {"eth0", "", "-i", "a b", "x\"y", "ev*l", "a;b", "$(id)", "a\nb", "wlan0"},
         opened("\"eth0\", \"wlan0\"")},
        {"none", {}, {staleGone}},
        {"only odd ones", {"", "-j", "a b"}, {staleGone}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(FirewallOpenScript(), "firewalld-nft", "41234", c.interfaces), c.changes)
            << c.name;
}

// A port that is not one (missing, zero, out of range, not a plain number) opens nothing: the
// stale rule still goes.
TEST_F(FirewallScripts, OpenWithoutAValidPortOnlyRemovesTheStaleRule) {
    const std::vector<std::string> staleGone = {
        "nft delete rule inet firewalld filter_INPUT handle 7"};
    for (const char* port :
         {"", "0", "00080", "65536", "99999999999", "-1", "1-65535", "32768:60999", "80 ", "8o"})
        EXPECT_EQ(Run(FirewallOpenScript(), "firewalld-nft", port), staleGone) << port;
}

TEST_F(FirewallScripts, CloseRemovesThisUsersRuleAndNothingElse) {
    const std::string ours =
        "-p udp -m udp --sport 4416 --dport 30000:40000 -m comment --comment " +
        FirewallRuleMark() + " -j ACCEPT";
    const struct {
        const char* firewall;
        std::vector<std::string> changes;
    } cases[] = {
        {"firewalld-nft", {"nft delete rule inet firewalld filter_INPUT handle 7"}},
        {"ufw", {"iptables -w -D ufw-user-input " + ours}},
        {"firewalld-iptables", {"iptables -w -D INPUT " + ours}},
        {"none", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(FirewallCloseScript(), c.firewall), c.changes) << c.firewall;
}

// A firewalld host whose nft keeps its rules in FAKE_STATE and takes its time to insert one (as
// a loaded host may), so that a closing started beside the opening would list the chain before
// the rule is in and leave it behind. Every change goes to FAKE_LOG, in the order made. With
// FAKE_HOLD set, an insert waits until that file exists.
constexpr const char* kSlowNft = R"sh(#!/bin/sh
case "$*" in
"list chain inet firewalld filter_INPUT") exit 0 ;;
"-a list chain inet firewalld filter_INPUT")
    echo 'table inet firewalld {'
    echo '	chain filter_INPUT {'
    sed 's/^/		/' "$FAKE_STATE"
    echo '	}'
    echo '}' ;;
"insert rule inet firewalld filter_INPUT "*)
    if [ -n "$FAKE_HOLD" ]; then
        while [ ! -e "$FAKE_HOLD" ]; do sleep 0.05; done
    else
        sleep 1
    fi
    echo "nft $*" >> "$FAKE_LOG"
    shift 5
    echo "$* # handle $(($(wc -l < "$FAKE_STATE") + 7))" >> "$FAKE_STATE" ;;
"delete rule inet firewalld filter_INPUT handle "*)
    echo "nft $*" >> "$FAKE_LOG"
    grep -v " # handle $7\$" "$FAKE_STATE" > "$FAKE_STATE.new"
    mv "$FAKE_STATE.new" "$FAKE_STATE" ;;
esac
)sh";

// Runs the program's firewall commands for real, with the stand-ins' folders before the fixed
// search path the commands carry, and the stand-ins' settings beside it: the commands take
// nothing else of this process's environment. Counts the commands that came with that fixed
// search path and an otherwise empty environment.
class StandInRunner final : public CommandRunner {
public:
    StandInRunner(CommandRunner& real, std::string folders)
        : real_(real), folders_(std::move(folders)) {}
    void SpawnDetached(const std::vector<std::string>& argv) override {
        real_.SpawnDetached(Rewrite(argv));
    }
    void RunToEnd(const std::vector<std::string>& argv) override { real_.RunToEnd(Rewrite(argv)); }
    int WithFixedPath() const { return withFixedPath_; }

private:
    std::vector<std::string> Rewrite(std::vector<std::string> argv) {
        const std::vector<std::string> fixed = {"/usr/bin/env", "-i",
                                                std::string("PATH=") + kFirewallPath, "/bin/sh"};
        if (argv.size() < fixed.size() || !std::equal(fixed.begin(), fixed.end(), argv.begin()))
            return argv;
        ++withFixedPath_;
        argv[2] = "PATH=" + folders_ + ":" + kFirewallPath;
        for (const char* name : {"FAKE_STATE", "FAKE_LOG", "FAKE_HOLD"})
            if (const char* value = std::getenv(name))
                argv.insert(argv.begin() + 3, std::string(name) + "=" + value);
        return argv;
    }

    CommandRunner& real_;
    std::string folders_;
    std::atomic<int> withFixedPath_{0};
};

// The program's own calls, run for real (a shell each) against the slow stand-in, which comes
// first on the search path, before the other stand-ins.
class FirewallCommandOrder : public FirewallScripts {
protected:
    void SetUp() override {
        FirewallScripts::SetUp();
        fs::create_directories(dir_ / "slow");
        std::ofstream(dir_ / "slow" / "nft") << kSlowNft;
        fs::permissions(dir_ / "slow" / "nft", fs::perms::owner_all);
        std::ofstream(dir_ / "state").close();
        std::ofstream(dir_ / "changes.log").close();
        // The slow nft, then the other stand-ins (which, with no FAKE_FIREWALL, answer that
        // their chains do not exist): the host's own firewall tools are never reached.
        runner_ = std::make_unique<StandInRunner>(
            TheCommandRunner(), (dir_ / "slow").string() + ":" + (dir_ / "bin").string());
        SetCommandRunner(runner_.get());
        setenv("FAKE_STATE", (dir_ / "state").c_str(), 1);
        setenv("FAKE_LOG", (dir_ / "changes.log").c_str(), 1);
        for (const BroadcastInterface& interface : UdpSocket::ListBroadcastInterfaces())
            interfaces_ += (interfaces_.empty() ? "\"" : ", \"") + interface.name + "\"";
    }
    void TearDown() override {
        WaitForFirewallCommands(std::chrono::seconds(60));
        SetCommandRunner(nullptr);
        for (const char* name : {"FAKE_STATE", "FAKE_LOG", "FAKE_HOLD"})
            unsetenv(name);
        FirewallScripts::TearDown();
    }
    std::vector<std::string> Lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<StandInRunner> runner_;
    std::string interfaces_; // this host's, as the opening names them
};

// As at a SIGTERM right after start: the closing is asked for while the opening still runs. It
// runs after it and removes the rule; the end of the run waits for both.
TEST_F(FirewallCommandOrder, AClosingAskedForDuringTheOpeningRunsAfterItAndLeavesNoRule) {
    if (interfaces_.empty())
        GTEST_SKIP() << "no interface of this host is up with an IPv4 address: nothing opens";
    AddFirewallException("/opt/seekmark/Seekmark", "Orvane II", 41234);
    RemoveFirewallException("Orvane II");
    ASSERT_TRUE(WaitForFirewallCommands(std::chrono::seconds(60)));
    EXPECT_EQ(runner_->WithFixedPath(), 2) << "a command took the caller's environment";
    const std::vector<std::string> changes = {
        "nft insert rule inet firewalld filter_INPUT iifname { " + interfaces_ +
            " } udp sport 4416 udp dport 41234 accept comment \"" + FirewallRuleMark() + "\"",
        "nft delete rule inet firewalld filter_INPUT handle 7"};
    EXPECT_EQ(Lines(dir_ / "changes.log"), changes);
    EXPECT_EQ(Lines(dir_ / "state"), std::vector<std::string>{}) << "a rule was left behind";
}

// A firewall tool that does not end holds the end of the run only as long as the wait's bound.
TEST_F(FirewallCommandOrder, TheWaitForTheCommandsIsBounded) {
    if (interfaces_.empty())
        GTEST_SKIP() << "no interface of this host is up with an IPv4 address: nothing opens";
    const fs::path hold = dir_ / "release";
    setenv("FAKE_HOLD", hold.c_str(), 1);
    AddFirewallException("/opt/seekmark/Seekmark", "Orvane II", 41234);
    RemoveFirewallException("Orvane II");
    EXPECT_FALSE(WaitForFirewallCommands(std::chrono::milliseconds(200)))
        << "the wait ended before the opening did";
    std::ofstream(hold).close();
    ASSERT_TRUE(WaitForFirewallCommands(std::chrono::seconds(60)));
    EXPECT_EQ(Lines(dir_ / "changes.log").size(), 2u);
    EXPECT_EQ(Lines(dir_ / "state"), std::vector<std::string>{});
}

} // namespace
} // namespace seekmark
