#include "platform/system_commands.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/command_runner.h"
#include "platform/udp_socket.h"

namespace seekmark {

namespace {

// Removes every rule carrying the mark in $1 from the three places the opening may have used.
// Each rule is found by its mark alone, so a rule made for another port (the discovery socket's
// before, or an older run's) goes as well.
constexpr const char* kCloseRules = R"sh(
for handle in $(nft -a list chain inet firewalld filter_INPUT 2>/dev/null |
        sed -n "s/.*comment \"$1\" # handle \([0-9][0-9]*\)\$/\1/p"); do
    nft delete rule inet firewalld filter_INPUT handle "$handle"
done
for chain in ufw-user-input INPUT; do
    iptables -w -S "$chain" 2>/dev/null | grep -F -- "--comment $1 " | sed 's/^-A /-D /' |
        while read -r rule; do iptables -w $rule; done
done
)sh";

// Opens UDP from port 4416 to the one port in $2 (the discovery socket's), coming in on the
// interfaces named after it (those the search sends on), in the first firewall found running. A
// firewall's own rules would drop what an accept in a table of ours lets through, so the rule
// goes into the firewall's own input chain, at its top, and only into the running set. A name
// that is not a plain interface name is left out; without any, nothing opens.
constexpr const char* kOpenRule = R"sh(
case "$2" in ''|*[!0-9]*|0*) exit 0 ;; esac
[ "$2" -le 65535 ] || exit 0
mark=$1
port=$2
shift 2
names=
for name in "$@"; do
    case "$name" in ''|-*|*[!A-Za-z0-9_.-]*) continue ;; esac
    names="$names $name"
done
[ -n "$names" ] || exit 0
if nft list chain inet firewalld filter_INPUT >/dev/null 2>&1; then
    set=
    for name in $names; do set="$set${set:+, }\"$name\""; done
    nft insert rule inet firewalld filter_INPUT iifname "{ $set }" udp sport 4416 \
        udp dport "$port" accept comment "\"$mark\""
elif iptables -w -n -L ufw-user-input >/dev/null 2>&1; then
    for name in $names; do
        iptables -w -I ufw-user-input -i "$name" -p udp --sport 4416 --dport "$port" \
            -m comment --comment "$mark" -j ACCEPT
    done
elif command -v firewall-cmd >/dev/null 2>&1 && firewall-cmd --state >/dev/null 2>&1; then
    for name in $names; do
        iptables -w -I INPUT -i "$name" -p udp --sport 4416 --dport "$port" \
            -m comment --comment "$mark" -j ACCEPT
    done
fi
)sh";

// Every command runs with this environment alone: a fixed search path, nothing of the caller's.
std::vector<std::string> Shell() {
    return {"/usr/bin/env", "-i", std::string("PATH=") + kFirewallPath, "/bin/sh", "-c"};
}

// One thread that runs the firewall commands one after another, in the order they were queued:
// a closing never runs before (or beside) the opening queued ahead of it, so it always finds the
// rule it is to remove. Each command runs on the runner in place when it was queued. The worker
// is ended and joined at exit without waiting for a command: one still running (an exit that gave
// up waiting for it) runs on by itself, and those not started are dropped.
class FirewallWorker {
public:
    static FirewallWorker& Instance() {
        static FirewallWorker worker;
        return worker;
    }

    ~FirewallWorker() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        StopWaitingForCommands();
        if (thread_.joinable())
            thread_.join();
    }
    FirewallWorker(const FirewallWorker&) = delete;
    FirewallWorker& operator=(const FirewallWorker&) = delete;

    void Queue(std::vector<std::string> argv) {
        CommandRunner* runner = &TheCommandRunner();
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { Work(); });
        jobs_.push_back({runner, std::move(argv)});
        ++queued_;
        wake_.notify_all();
    }

    bool WaitUntilIdle(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = queued_;
        return done_.wait_for(lock, bound, [&] { return finished_ >= target; });
    }

private:
    struct Job {
        CommandRunner* runner;
        std::vector<std::string> argv;
    };

    // The runner is made first, so that it is destroyed after the worker, which may be using it.
    FirewallWorker() { TheCommandRunner(); }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
            if (ending_)
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job.runner->RunToEnd(job.argv);
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread thread_;
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
};

} // namespace

void RegisterViewerModule(const std::string&) {}
void UnregisterViewerModule(const std::string&) {}

std::string FirewallRuleMark() {
    return "seekmark-discovery-" + std::to_string(getuid());
}

std::string FirewallOpenScript() {
    // One script, so that the stale rule (or the one for the port before) is gone before the new
    // one goes in.
    return std::string(kCloseRules) + kOpenRule;
}

std::string FirewallCloseScript() {
    return kCloseRules;
}

void AddFirewallException(const std::string&, const std::string&, std::uint16_t port) {
    std::vector<std::string> argv = Shell();
    argv.insert(argv.end(), {FirewallOpenScript(), "sh", FirewallRuleMark(), std::to_string(port)});
    for (const BroadcastInterface& interface : UdpSocket::ListBroadcastInterfaces())
        argv.push_back(interface.name);
    FirewallWorker::Instance().Queue(std::move(argv));
}

void RemoveFirewallException(const std::string&) {
    std::vector<std::string> argv = Shell();
    argv.insert(argv.end(), {FirewallCloseScript(), "sh", FirewallRuleMark()});
    FirewallWorker::Instance().Queue(std::move(argv));
}

bool WaitForFirewallCommands(std::chrono::milliseconds bound) {
    return FirewallWorker::Instance().WaitUntilIdle(bound);
}

} // namespace seekmark
