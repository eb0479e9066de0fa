/*
 * Builds throwaway Linux network namespaces for end-to-end tests: a switch namespace with one
 * bridge per segment, a host namespace joined to each bridge by a veth pair, and one namespace per
 * simulated camera. Camsim processes run inside the camera namespaces, and their configs, journals
 * and logs live in a private temp directory. Every namespace and directory name starts with the
 * prefix and the owning pid. That lets a detached guardian shell clean up if the process dies, and
 * lets SweepStaleNamespaces remove the leftovers of dead owners on a later run. Commands go
 * through RunCommand, a posix_spawn wrapper that captures output under a deadline, and a small
 * JSON scanner reads fields and arrays out of one-line journal entries.
 */
#include "tests/e2e/testnet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so every child inherits the test's environment, including the PATH used
// to find `ip`, `sh` and camsim.
extern char** environ;

#ifndef SEEKMARK_CAMSIM_PATH
// With no directory in it, posix_spawnp looks this name up in PATH.
#define SEEKMARK_CAMSIM_PATH "camsim"
#endif

namespace seekmark::testnet {

namespace {

// Every namespace and temp directory made here is named prefix, owner pid, dash, so OwnerPid can
// read the pid back and a sweep can tell whose leftovers they are.
constexpr std::string_view kNamePrefix = "smt-";
// iproute2 keeps a bind mount per named namespace here; a file's presence is how this file tests
// whether a namespace exists.
const std::filesystem::path kNetnsDir = "/run/netns";

// Every failure in this file becomes a runtime_error, so a test sees an exception it can report
// rather than a crash.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("testnet: " + what);
}

// errno is read inside, so this must be called before anything else can change errno.
[[noreturn]] void FailErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

// Space-joined argv, used only in messages such as CommandResult::Describe.
std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

// Runs an `ip` command and throws with its output when it fails: a network that is not built as
// asked must stop the test, not make it fail later in a confusing way.
void Ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Uses RunCommand's default timeout; on failure the message carries the command line, the exit
    // status and both outputs.
    const auto result = RunCommand(argv);
    if (!result.Ok())
        Fail(result.Describe());
}

// Writes a sysctl of the namespace `ns`: /proc/sys/net shows the network namespace of the thread
// that opens it.
void WriteSysctl(const std::string& ns, const std::string& name, const std::string& value) {
    std::string path = "/proc/sys/" + name;
    // The first 10 characters are "/proc/sys/", so only the dots of the sysctl name become
    // slashes: "net.ipv4.conf.all.rp_filter" becomes "/proc/sys/net/ipv4/conf/all/rp_filter".
    std::replace(path.begin() + 10, path.end(), '.', '/');
    // The file must be opened while the thread is inside `ns`; opened from outside, it would
    // change the setting of the test's own namespace.
    RunInNamespace(ns, [&] {
        std::ofstream out(path);
        out << value << "\n";
        // Closing before the check makes an error reported at flush time count as a failure as
        // well.
        out.close();
        if (!out)
            Fail("cannot set " + name + " = " + value + " in " + ns);
    });
}

bool ProcessAlive(pid_t pid) {
    if (pid <= 0)
        return false;
    // Signal 0 only checks existence: EPERM means the process exists but is not ours, so only
    // ESRCH counts as gone.
    if (::kill(pid, 0) != 0)
        return errno != ESRCH;
    // A zombie nobody reaps has ended all the same.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter follows ") " after the command name, and searching from the end copes with
    // a name that itself holds ')'. An unreadable or truncated stat file counts as alive, so
    // nothing is swept in doubt.
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// The pid in a name `smt-<pid>-...`, or 0.
pid_t OwnerPid(std::string_view name) {
    // "smt-1234-0-sw" gives 1234; "smt--x", "smt-12a-0" and names with no dash after the pid give
    // 0, which callers treat as having no owner.
    if (name.substr(0, kNamePrefix.size()) != kNamePrefix)
        return 0;
    name.remove_prefix(kNamePrefix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos)
        return 0;
    pid_t pid = 0;
    for (char ch : name.substr(0, dash)) {
        if (ch < '0' || ch > '9')
            return 0;
        pid = pid * 10 + (ch - '0');
    }
    return pid;
}

// Ends every process inside the namespace but ourselves (a thread of ours may be inside).
void KillProcessesIn(const std::string& ns) {
    // If `ip` fails, its output is empty and nothing is killed.
    const auto pids = RunCommand({"ip", "netns", "pids", ns});
    std::istringstream words(pids.out);
    pid_t pid = 0;
    // SIGKILL, so nothing left inside can delay the deletion that follows by handling the signal.
    while (words >> pid) {
        if (pid != ::getpid())
            ::kill(pid, SIGKILL);
    }
}

void DeleteNamespace(const std::string& ns) {
    // An already deleted namespace is not an error, so teardown and the guardian may both try.
    if (!std::filesystem::exists(kNetnsDir / ns))
        return;
    // Deleting the name alone would leave the namespace and its links alive while processes still
    // hold it, so the processes go first.
    KillProcessesIn(ns);
    const auto result = RunCommand({"ip", "netns", "del", ns});
    // Only reported: this runs from teardown and sweeps, which must carry on with the rest.
    if (!result.Ok())
        std::fprintf(stderr, "testnet: %s\n", result.Describe().c_str());
}

// Waits for `pid`, killing it after `grace`; returns its exit code or -1.
int Reap(pid_t pid, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        // WNOHANG so the deadline can be checked between tries, about every 10 ms.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // waitpid fails when pid is not our child or was already reaped; there is no status to
        // report then.
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    // Death by a signal, including the SIGKILL sent after the grace, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    // A missing file gives an empty string, not an error.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Order of choice: the option, then the SEEKMARK_CAMSIM environment variable if it is not empty,
// then the built-in default.
std::string CamsimPath(const TestNetOptions& options) {
    if (!options.camsim_path.empty())
        return options.camsim_path;
    if (const char* path = std::getenv("SEEKMARK_CAMSIM"); path != nullptr && *path != '\0')
        return path;
    return SEEKMARK_CAMSIM_PATH;
}

// Numbers the TestNets of this process, so two of them in one process never share a prefix.
std::atomic<unsigned> g_counter{0};

// posix_spawn with the file actions the callers need; argv[0] is looked up in PATH.
struct Spawn {
    // Filled in by callers before Run, and destroyed with the object.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    Spawn() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Children start with default signal handling and nothing blocked, whatever the test
        // process has set up.
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        // Without these two flags, posix_spawn ignores the default set and the mask given above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~Spawn() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    // argv must not be empty. The pointers borrow the strings' storage, so argv must stay alive
    // through the spawn call.
    pid_t Run(const std::vector<std::string>& argv) {
        std::vector<char*> pointers;
        for (const auto& word : argv)
            pointers.push_back(const_cast<char*>(word.c_str()));
        pointers.push_back(nullptr);
        pid_t pid = 0;
        const int error =
            ::posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
        // posix_spawnp returns its error instead of setting errno, hence strerror(error) rather
        // than FailErrno.
        if (error != 0)
            Fail("cannot start " + argv[0] + ": " + std::strerror(error));
        return pid;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

std::string CommandResult::Describe() const {
    std::string text = "`" + command + "` ";
    if (timed_out)
        text += "timed out";
    else if (signal != 0)
        text += "killed by signal " + std::to_string(signal);
    else
        text += "exited with " + std::to_string(exit_code);
    if (!out.empty())
        text += "\nstdout: " + out;
    if (!err.empty())
        text += "\nstderr: " + err;
    return text;
}

// Runs argv with stdin from /dev/null and stdout and stderr captured in separate pipes, and kills
// it at `timeout`. A failure to start throws; a nonzero exit, a signal or a timeout is only
// recorded in the result.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    CommandResult result;
    result.command = Join(argv);
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps these ends out of any other child started meanwhile; adddup2 onto 1 and 2
    // makes copies without the flag for this child alone.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        FailErrno("pipe");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        FailErrno("pipe");
    }
    pid_t pid = 0;
    try {
        Spawn spawn;
        posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&spawn.actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&spawn.actions, err_pipe[1], 2);
        // Closes anything else the test process has open, so the child holds no descriptor that
        // would keep some other pipe or socket of the test alive.
        posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
        pid = spawn.Run(argv);
    } catch (...) {
        // Without a child, nothing will ever read or write these pipes, so all four ends are
        // closed.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        throw;
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // The parent's write ends are closed just above, so each pipe reaches end of file once the
    // child and any descendants have closed theirs.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Reads what is waiting on the open pipes, for up to `wait_ms`; closes a pipe at its end.
    auto read_pipes = [&](int wait_ms) {
        // A poll timeout or failure means nothing was read this round.
        if (::poll(fds, 2, wait_ms) <= 0)
            return false;
        bool got = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                got = true;
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // -1 makes poll skip this entry from now on; a read error other than EINTR is
                // handled like end of file.
                fds[i].fd = -1;
            }
        }
        return got;
    };
    int status = 0;
    for (;;) {
        // Checked before reading, so a child that has exited is noticed even while a descendant
        // keeps its pipes open.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A daemon started by the command may hold the pipes open: once the command itself
            // has ended, take what is already there and stop.
            while (read_pipes(0)) {
            }
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On timeout the child is killed and reaped, and the output read so far stays in the
        // result.
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        const bool pipes_open = fds[0].fd >= 0 || fds[1].fd >= 0;
        // While a pipe is open, poll waits up to 100 ms for data. With both closed, poll has
        // nothing to watch, so the loop just checks waitpid about every millisecond. The wait
        // never passes the deadline: with 40 ms left and open pipes, it is 40 ms.
        read_pipes(static_cast<int>(std::min<long long>(left.count(), pipes_open ? 100 : 1)));
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    // A child killed at the timeout ends signaled, so result.signal is set along with timed_out.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

CommandResult RunCommandIn(const std::string& ns, const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout) {
    // `ip netns exec` runs argv inside ns, so the timeout and the captured output cover that
    // command as well.
    std::vector<std::string> full{"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    return RunCommand(full, timeout);
}

namespace detail {

int OpenNamespace(const std::string& ns) {
    const auto path = kNetnsDir / ns;
    // Names are resolved under /run/netns, so only namespaces made by `ip netns add` can be
    // opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("cannot open " + path.string());
    return fd;
}

void EnterNamespace(int fd) {
    // setns with CLONE_NEWNET moves only the calling thread, not the whole process.
    if (::setns(fd, CLONE_NEWNET) != 0)
        FailErrno("setns");
}

void CloseFd(int fd) {
    ::close(fd);
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

bool CannotRunIsFailure() {
    // An unset CI means a local run, where a missing prerequisite is a skip; any value other than
    // empty, "0" or "false" makes it a failure.
    const char* ci = std::getenv("CI");
    if (ci == nullptr)
        return false;
    const std::string value = ci;
    return !value.empty() && value != "0" && value != "false";
}

const Availability& CheckAvailability() {
    // A function-local static, computed on the first call only, so the probe namespace is made at
    // most once per process and every test sees the same reason.
    static const Availability availability = [] {
        Availability result;
        if (::geteuid() != 0) {
            // Without root, both capabilities are needed: SYS_ADMIN for the namespaces and their
            // mounts, NET_ADMIN for links and addresses.
            std::ifstream status("/proc/self/status");
            std::string line;
            // CapEff holds the effective capability set in hexadecimal after the colon; the offset
            // 7 skips "CapEff:".
            unsigned long long effective = 0;
            while (std::getline(status, line))
                if (line.rfind("CapEff:", 0) == 0)
                    effective = std::strtoull(line.c_str() + 7, nullptr, 16);
            // Bits 21 and 12 are CAP_SYS_ADMIN and CAP_NET_ADMIN in Linux's capability numbering.
            constexpr unsigned long long kNeeded = (1ull << 21) | (1ull << 12);
            if ((effective & kNeeded) != kNeeded) {
                result.reason = "needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN) to create network "
                                "namespaces; run the e2e tests as root";
                return result;
            }
        }
        if (!std::filesystem::exists("/proc/self/ns/net")) {
            result.reason = "the kernel has no network namespace support";
            return result;
        }
        try {
            if (const auto version = RunCommand({"ip", "-V"}, 10s); !version.Ok()) {
                result.reason = "the `ip` command (iproute2) does not work: " + version.Describe();
                return result;
            }
            // Named with the prefix and our pid, so a probe left behind by a crash here is removed
            // by a later sweep.
            const std::string probe =
                std::string(kNamePrefix) + std::to_string(::getpid()) + "-probe";
            const auto added = RunCommand({"ip", "netns", "add", probe}, 10s);
            // Deleted whatever the add reported, and this command's own result is ignored.
            RunCommand({"ip", "netns", "del", probe}, 10s);
            if (!added.Ok()) {
                result.reason = "cannot create a network namespace: " + added.Describe();
                return result;
            }
        } catch (const std::exception& e) {
            // RunCommand throws when `ip` cannot be started at all, which lands here.
            result.reason = std::string("the `ip` command (iproute2) is missing: ") + e.what();
            return result;
        }
        result.available = true;
        return result;
    }();
    return availability;
}

// ---------------------------------------------------------------------------------------------

TestNet::TestNet(TestNetOptions options) : options_(std::move(options)) {
    // Clears the leftovers of dead earlier runs before building, so their stale namespaces are
    // gone before this one is built.
    SweepStaleNamespaces();
    // With pid 4242 and this being the process's first TestNet, the prefix is "smt-4242-0-", the
    // switch is "smt-4242-0-sw" and camera 2 is "smt-4242-0-c2".
    prefix_ = std::string(kNamePrefix) + std::to_string(::getpid()) + "-" +
              std::to_string(g_counter.fetch_add(1)) + "-";
    switch_ns_ = prefix_ + "sw";
    host_ns_ = prefix_ + "host";
    try {
        // The temp directory carries the same prefix, so both the guardian's rm and the sweep's
        // OwnerPid find it.
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix_ + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            FailErrno("mkdtemp " + pattern);
        temp_dir_ = pattern;
        // Started before Build, so a crash while the network is half built is still cleaned up.
        StartGuardian();
        Build();
    } catch (...) {
        // A constructor that throws never runs the destructor, so whatever was built so far is
        // removed here.
        Teardown();
        throw;
    }
}

TestNet::~TestNet() {
    Teardown();
}

// The guardian is a shell, detached into a session of its own and reparented to init, that waits
// for the end of a pipe only this process holds. When the process goes, however it goes, the pipe
// closes and the guardian removes whatever is left of this network. After a normal teardown it
// finds nothing and just exits.
void TestNet::StartGuardian() {
    // Both ends are O_CLOEXEC, so the write end kept here never reaches camsim or other children;
    // only the guardian gets the read end, as fd 3.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        FailErrno("pipe");
    // The outer shell ignores the usual termination signals, starts the subshell in the background
    // and exits. The subshell makes fd 3 its stdin and blocks in cat until every write end is
    // gone. It then kills the processes in, and deletes, each namespace with this prefix, and
    // removes the temp directory.
    const std::string script = "trap '' INT TERM HUP PIPE\n"
                               "(\n"
                               "  exec 0<&3 3<&-\n"
                               "  cat >/dev/null\n"
                               "  for f in /run/netns/" +
                               prefix_ +
                               "*; do\n"
                               "    [ -e \"$f\" ] || continue\n"
                               "    ns=${f##*/}\n"
                               "    for p in $(ip netns pids \"$ns\" 2>/dev/null); do\n"
                               "      kill -9 \"$p\" 2>/dev/null\n"
                               "    done\n"
                               "    ip netns del \"$ns\" 2>/dev/null\n"
                               "  done\n"
                               "  rm -rf '" +
                               temp_dir_.string() +
                               "'\n"
                               ") &\n";
    pid_t pid = 0;
    try {
        // Standard streams go to /dev/null and descriptors above 3 are closed, so the guardian
        // holds no pipe or socket of the test.
        Spawn spawn;
        posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&spawn.actions, fds[0], 3);
        posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 4);
        // Out of the test's session, so that ^C at the terminal does not reach it.
        short flags = 0;
        posix_spawnattr_getflags(&spawn.attributes, &flags);
        // The flags are read first so that the SETSIGDEF and SETSIGMASK flags set by Spawn are
        // kept.
        posix_spawnattr_setflags(&spawn.attributes, static_cast<short>(flags | POSIX_SPAWN_SETSID));
        pid = spawn.Run({"sh", "-c", script});
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[0]);
    // Only this process holds the write end; closing it, or dying, is what releases the guardian.
    guardian_fd_ = fds[1];
    // The shell returns at once, leaving the guardian to init.
    Reap(pid, 10s);
}

namespace {

// Waits until the link `dev` in `ns` passes packets: its operational state is up and, for a port
// of a bridge, the port forwards. A link that was just set up does not yet: the kernel takes its
// carrier in a moment later (and later still while other tests build and remove namespaces side
// by side), and until then what is sent through it is dropped.
void WaitUntilPassing(const std::string& ns, const std::string& dev, bool bridgePort) {
    // On giving up, the last `ip link show` result goes into the message.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const auto shown = RunCommand({"ip", "-n", ns, "-d", "-o", "link", "show", "dev", dev});
        // -o prints one line per link; -d adds the bridge port details in which "bridge_slave
        // state forwarding" appears.
        if (shown.Ok() && shown.out.find(" state UP ") != std::string::npos &&
            (!bridgePort || shown.out.find("bridge_slave state forwarding") != std::string::npos))
            return;
        if (std::chrono::steady_clock::now() > giveUp)
            Fail(dev + " in " + ns + " does not pass packets: " + shown.Describe());
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

void TestNet::Build() {
    for (const auto& ns : {switch_ns_, host_ns_}) {
        // Recorded before creation, so a failure halfway through Build still has it deleted by
        // Teardown; DeleteNamespace skips names that never got made.
        created_namespaces_.push_back(ns);
        Ip({"netns", "add", ns});
        // lo is down in a new namespace, and traffic to the namespace's own addresses needs it up.
        Ip({"-n", ns, "link", "set", "lo", "up"});
    }
    // Segment 0 always exists; segment 1 only when the options ask for it.
    AddSegment(0);
    if (options_.second_segment)
        AddSegment(1);
    // Replies from cameras outside the host's subnets (or with link-local addresses only) come in
    // on an interface with no route back to their source; reverse-path filtering would drop them,
    // as it does on a machine configured that way, while the program is expected to hear them.
    for (const auto& name : {std::string("all"), std::string("default"), options_.host_interface})
        WriteSysctl(host_ns_, "net.ipv4.conf." + name + ".rp_filter", "0");
    // rp_filter acts on the larger of the "all" value and the interface's own, so the second
    // interface needs its own 0 just like the first.
    if (options_.second_segment)
        WriteSysctl(host_ns_, "net.ipv4.conf." + options_.second_interface + ".rp_filter", "0");
    // Without a gateway, the host reaches only its own segments.
    if (!options_.host_gateway.empty())
        Ip({"-n", host_ns_, "route", "add", "default", "via", options_.host_gateway});
}

void TestNet::AddSegment(int segment) {
    // Segment 0 uses bridge br0 and switch port h0, segment 1 uses br1 and h1.
    const std::string bridge = "br" + std::to_string(segment);
    const std::string port = "h" + std::to_string(segment);
    const auto& interface = HostInterface(segment);
    const auto& address = segment == 0 ? options_.host_address : options_.second_address;
    // No spanning tree and no forward delay: a port forwards as soon as it is up.
    Ip({"-n", switch_ns_, "link", "add", bridge, "type", "bridge", "stp_state", "0",
        "forward_delay", "0"});
    Ip({"-n", switch_ns_, "link", "set", bridge, "up"});
    // Both ends are created inside namespaces, never in the root one.
    Ip({"-n", switch_ns_, "link", "add", port, "type", "veth", "peer", "name", interface, "netns",
        host_ns_});
    // Attaches the port to the bridge and raises it in one command.
    Ip({"-n", switch_ns_, "link", "set", port, "master", bridge, "up"});
    // "brd +" derives the broadcast address from the prefix length, so subnet broadcasts work on
    // this interface.
    if (!address.empty())
        Ip({"-n", host_ns_, "addr", "add", address, "brd", "+", "dev", interface});
    Ip({"-n", host_ns_, "link", "set", interface, "up"});
    // Both ends are checked: the host end for being up, the switch end also for forwarding, since
    // a bridge port that is up may not pass frames yet.
    WaitUntilPassing(host_ns_, interface, false);
    WaitUntilPassing(switch_ns_, port, true);
}

const std::string& TestNet::HostInterface(int segment) const {
    if (segment == 0)
        return options_.host_interface;
    if (segment == 1 && options_.second_segment)
        return options_.second_interface;
    // Fail never returns, which is why no return follows it.
    Fail("no host interface on segment " + std::to_string(segment));
}

int TestNet::HostInterfaceIndex(int segment) const {
    const std::string name = HostInterface(segment);
    // Interface names belong to a namespace, so the lookup has to run inside the host namespace; 0
    // means there is no such interface there.
    const int index = RunInHost([&] { return static_cast<int>(::if_nametoindex(name.c_str())); });
    if (index == 0)
        Fail("no interface " + name + " in " + host_ns_);
    return index;
}

int TestNet::AddCamera(const CameraOptions& setup) {
    // Indices follow the order of AddCamera calls, from 0, and are never reused because cameras_
    // only grows.
    const int index = static_cast<int>(cameras_.size());
    if (setup.segment != 0 && !(setup.segment == 1 && options_.second_segment))
        Fail("camera on segment " + std::to_string(setup.segment) + ", which was not built");
    CameraState state{setup, prefix_ + "c" + std::to_string(index), 0};
    if (state.setup.mac.empty()) {
        // Numbered from 1: camera 0 gets 02:53:4d:10:00:01 and camera 300 gets 02:53:4d:10:01:2d.
        // The leading 02 marks a locally administered unicast address.
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:53:4d:10:%02x:%02x", ((index + 1) >> 8) & 0xFF,
                      (index + 1) & 0xFF);
        state.setup.mac = mac;
    }
    // Stored before any link is made, so if a later step fails, Teardown still stops this camera's
    // camsim and deletes its namespace.
    cameras_.push_back(state);
    const auto& ns = state.ns;
    // The switch-side end is c<index>, distinct for each camera.
    const std::string port = "c" + std::to_string(index);
    const std::string bridge = "br" + std::to_string(setup.segment);

    created_namespaces_.push_back(ns);
    Ip({"netns", "add", ns});
    Ip({"-n", ns, "link", "set", "lo", "up"});
    Ip({"-n", switch_ns_, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
        ns});
    // Set while eth0 is still down, so the camera's first packets already carry this MAC.
    Ip({"-n", ns, "link", "set", "eth0", "address", state.setup.mac});
    // A camera accepts requests from any subnet, having no routes to filter by.
    for (const auto* name : {"all", "default", "eth0"})
        WriteSysctl(ns, std::string("net.ipv4.conf.") + name + ".rp_filter", "0");
    if (!setup.address.empty())
        Ip({"-n", ns, "addr", "add", setup.address, "brd", "+", "dev", "eth0"});
    // setup.link_local is a bare address; it is always given a /16 with link scope here.
    if (!setup.link_local.empty())
        Ip({"-n", ns, "addr", "add", setup.link_local + "/16", "brd", "+", "scope", "link", "dev",
            "eth0"});
    Ip({"-n", ns, "link", "set", "eth0", "up"});
    // Joined to the bridge only after eth0 is up with its addresses.
    Ip({"-n", switch_ns_, "link", "set", port, "master", bridge, "up"});
    if (!setup.gateway.empty())
        Ip({"-n", ns, "route", "add", "default", "via", setup.gateway});
    WaitUntilPassing(ns, "eth0", false);
    WaitUntilPassing(switch_ns_, port, true);
    return index;
}

TestNet::CameraState& TestNet::State(int camera) {
    // Any index outside 0 to CameraCount()-1 throws rather than reading past cameras_.
    if (camera < 0 || camera >= CameraCount())
        Fail("no camera " + std::to_string(camera));
    return cameras_[static_cast<std::size_t>(camera)];
}

const TestNet::CameraState& TestNet::State(int camera) const {
    // Lets both overloads share one bounds check; the non-const overload does not modify anything.
    return const_cast<TestNet*>(this)->State(camera);
}

const std::string& TestNet::CameraNamespace(int camera) const {
    return State(camera).ns;
}

const CameraOptions& TestNet::Camera(int camera) const {
    return State(camera).setup;
}

void TestNet::SetIcmpEchoIgnored(int camera, bool ignored) {
    // Written in the camera's namespace, so only that camera stops answering ping.
    WriteSysctl(State(camera).ns, "net.ipv4.icmp_echo_ignore_all", ignored ? "1" : "0");
}

std::vector<std::string> TestNet::CameraAddresses(int camera) const {
    const auto result =
        RunCommandIn(State(camera).ns, {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    if (!result.Ok())
        Fail(result.Describe());
    std::vector<std::string> addresses;
    std::istringstream words(result.out);
    std::string word;
    while (words >> word)
        if (word == "inet" && words >> word)
            addresses.push_back(word);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

std::filesystem::path TestNet::JournalPath(int camera) const {
    // Called only to check the index; the path itself needs no state.
    State(camera);
    return temp_dir_ / ("cam" + std::to_string(camera) + ".journal");
}

std::filesystem::path TestNet::ConfigPath(int camera) const {
    State(camera);
    return temp_dir_ / ("cam" + std::to_string(camera) + ".conf");
}

std::string TestNet::CamsimLog(int camera) const {
    State(camera);
    return ReadWholeFile(temp_dir_ / ("cam" + std::to_string(camera) + ".log"));
}

pid_t TestNet::CamsimPid(int camera) const {
    return State(camera).camsim;
}

void TestNet::StartCamsim(int camera, const std::vector<std::string>& extra_args) {
    auto& state = State(camera);
    if (state.camsim != 0)
        Fail("camsim already runs for camera " + std::to_string(camera));
    const auto& setup = state.setup;
    // All files of one camera share the stem "cam<index>" in the temp directory: .conf, .journal,
    // .log and .ready.
    const auto stem = temp_dir_ / ("cam" + std::to_string(camera));
    const auto ready = stem.string() + ".ready";
    const auto log = stem.string() + ".log";
    // A ready file left from an earlier run of this camera's camsim would end the wait below at
    // once.
    std::filesystem::remove(ready);

    {
        std::ofstream config(ConfigPath(camera));
        config << "[camera]\n"
               << "title = Camera " << camera + 1 << "\n"
               << "mac = " << setup.mac << "\n";
        // A static address wins; a camera with only a link-local address gets that as its ip, with
        // a /16 and DHCP on.
        if (!setup.address.empty()) {
            config << "ip = " << setup.address << "\n";
        } else if (!setup.link_local.empty()) {
            config << "ip = " << setup.link_local << "/16\n"
                   << "dhcp = yes\n";
        }
        if (!setup.link_local.empty())
            config << "autoip = " << setup.link_local << "\n";
        if (!setup.gateway.empty())
            config << "gateway = " << setup.gateway << "\n";
        // Settings follow the fixed keys, in the order CameraOptions holds them.
        for (const auto& [key, value] : setup.settings)
            config << key << " = " << value << "\n";
        if (!config)
            Fail("cannot write " + ConfigPath(camera).string());
    }

    std::vector<std::string> argv{"ip",
                                  "netns",
                                  "exec",
                                  state.ns,
                                  CamsimPath(options_),
                                  "--config",
                                  ConfigPath(camera).string(),
                                  "--journal",
                                  JournalPath(camera).string(),
                                  "--ready-file",
                                  ready};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    {
        Spawn spawn;
        posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
        // O_APPEND keeps the output of earlier runs of this camera, so CamsimLog shows all of
        // them.
        posix_spawn_file_actions_addopen(&spawn.actions, 1, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Stderr joins the same log; this action comes after the open of fd 1, which it copies.
        posix_spawn_file_actions_adddup2(&spawn.actions, 1, 2);
        posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
        // `ip netns exec` replaces itself with camsim, so this is camsim's pid.
        state.camsim = spawn.Run(argv);
    }

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The ready file is the only readiness signal; it is polled every 5 ms for at most 10 s.
    while (!std::filesystem::exists(ready)) {
        int status = 0;
        // An early exit is reaped here and reported with its log, instead of waiting out the full
        // 10 s.
        if (::waitpid(state.camsim, &status, WNOHANG) == state.camsim) {
            state.camsim = 0;
            Fail("camsim for camera " + std::to_string(camera) + " exited:\n" + CamsimLog(camera));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Stopped first, so a camsim that never came up does not outlive the failure.
            StopCamsim(camera);
            Fail("camsim for camera " + std::to_string(camera) + " did not come up:\n" +
                 CamsimLog(camera));
        }
        ::poll(nullptr, 0, 5);
    }
}

// SIGTERM lets camsim end on its own, and Reap sends SIGKILL after 5 s. Returns camsim's exit
// code, or -1 if it was not running or died by a signal.
int TestNet::StopCamsim(int camera) {
    auto& state = State(camera);
    if (state.camsim == 0)
        return -1;
    ::kill(state.camsim, SIGTERM);
    const int code = Reap(state.camsim, 5s);
    // Cleared in every case, so StartCamsim can start this camera again and Teardown skips it.
    state.camsim = 0;
    return code;
}

std::vector<std::string> TestNet::JournalLines(int camera) const {
    std::vector<std::string> lines;
    // A missing journal yields no lines. For "a\nb" only "a" is returned, because the getline that
    // reads "b" stops at end of file and sets eof.
    std::ifstream in(JournalPath(camera));
    std::string line;
    // A line is complete only with its newline; a partial last line is left for the next read.
    while (std::getline(in, line))
        if (!in.eof())
            lines.push_back(line);
    return lines;
}

namespace {

// A descriptor closed at the end of the scope.
struct OwnedFd {
    // -1, as a failed socket() returns, is left alone by the destructor.
    int fd;
    ~OwnedFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0, because poll with a negative timeout would wait forever while 0 returns at
    // once.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

std::string Dotted(std::span<const std::uint8_t> reply, std::size_t offset) {
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4 && offset + i < reply.size(); ++i)
        b[i] = reply[offset + i];
    // Little-endian with the first octet most significant: the octets travel last first.
    return std::to_string(b[3]) + "." + std::to_string(b[2]) + "." + std::to_string(b[1]) + "." +
           std::to_string(b[0]);
}

} // namespace

std::vector<std::vector<std::uint8_t>>
TestNet::BroadcastFromHost(std::span<const std::uint8_t> datagram, std::uint16_t port,
                           std::chrono::milliseconds listen, int segment) const {
    // Looked up before entering the host namespace, because HostInterfaceIndex enters it itself.
    const int ifindex = HostInterfaceIndex(segment);
    return RunInHost([&] {
        OwnedFd socket_fd{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        if (socket_fd.fd < 0)
            FailErrno("socket");
        const int fd = socket_fd.fd;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Binding to any address and port 0 gets an ephemeral port, and replies sent to that port
        // come back on this socket.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            FailErrno("bind");
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
        // IP_PKTINFO with ipi_ifindex set chooses the interface the limited broadcast leaves by,
        // so a request for segment 1 goes out on segment 1's interface rather than where the
        // routing table would send it.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = ifindex;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        if (::sendmsg(fd, &message, 0) < 0)
            FailErrno("broadcast from " + host_ns_);

        // Every datagram arriving before `listen` runs out is kept, from any sender, in arrival
        // order; the wait lasts the full `listen` unless poll fails.
        std::vector<std::vector<std::uint8_t>> received;
        const auto deadline = std::chrono::steady_clock::now() + listen;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
                break;
            // 65536 bytes holds the largest UDP payload; the buffer is then trimmed to what
            // arrived.
            std::vector<std::uint8_t> buffer(65536);
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0)
                continue;
            buffer.resize(static_cast<std::size_t>(n));
            received.push_back(std::move(buffer));
        }
        return received;
    });
}

std::string TestNet::TcpExchangeFromHost(const std::string& address, std::uint16_t port,
                                         std::string_view request, bool read_reply,
                                         std::chrono::milliseconds timeout,
                                         std::string_view until) const {
    return RunInHost([&] {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        // Takes dotted IPv4 literals only; no name lookup is done.
        if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
            Fail("not an IPv4 address: " + address);
        // Non-blocking, so that connect, send and recv are all bounded by one deadline.
        OwnedFd socket_fd{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
        if (socket_fd.fd < 0)
            FailErrno("socket");
        const int fd = socket_fd.fd;
        // One deadline covers the whole exchange: time spent connecting is taken from what is left
        // for sending and reading.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::string where = address + ":" + std::to_string(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            if (errno != EINPROGRESS)
                FailErrno("connect to " + where);
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // Writability after a non-blocking connect only says the attempt ended; SO_ERROR tells
            // success from refusal.
            if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
                Fail("connect to " + where + ": timed out");
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                Fail("connect to " + where + ": " + std::strerror(error));
        }
        std::size_t sent = 0;
        while (sent < request.size()) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error here, instead of a SIGPIPE that
            // would end the test process.
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
                    Fail("send to " + where + ": timed out");
                continue;
            }
            FailErrno("send to " + where);
        }
        std::string reply;
        // Without read_reply, the socket is closed as soon as the request is sent.
        if (!read_reply)
            return reply;
        // Reading stops at the deadline, at end of stream or an error, or once `until` appears.
        // Without `until`, a peer that keeps the connection open makes this wait out the whole
        // timeout. The reply so far is returned in every case; nothing here throws.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                reply.append(buffer, static_cast<std::size_t>(n));
                // The whole reply is searched each time, so an `until` split across two reads is
                // still found.
                if (!until.empty() && reply.find(until) != std::string::npos)
                    break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            break;
        }
        return reply;
    });
}

std::optional<std::vector<std::uint8_t>>
TestNet::DiscoveryReplyOf(std::string_view mac, std::chrono::milliseconds timeout,
                          int segment) const {
    static constexpr std::uint8_t kRequest[] = {0x41, 0x76, 0x43, 0x6D, 0x30, 0x31, 0x14, 0x00};
    std::string wanted(mac);
    // ReadAnnouncement prints MACs in lowercase, so the wanted one is lowercased before comparing.
    for (char& ch : wanted)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A do-while, so at least one broadcast round runs even with a zero timeout. Each round
    // listens 300 ms, so the wait can pass `timeout` by up to one round.
    do {
        // Replies from other cameras are ignored; the first matching reply is returned.
        for (auto& reply : BroadcastFromHost(kRequest, 4416, 300ms, segment))
            if (ReadAnnouncement(reply).mac == wanted)
                return std::move(reply);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

Announcement ReadAnnouncement(std::span<const std::uint8_t> reply) {
    // Offsets beyond the reply read as 0, so a short reply yields zeroed fields instead of reads
    // past its end.
    auto byte = [&](std::size_t offset) -> std::uint8_t {
        return offset < reply.size() ? reply[offset] : 0;
    };
    Announcement a;
    char mac[18];
    // Lowercase hex, colon separated: the form DiscoveryReplyOf compares against.
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", byte(22), byte(23), byte(24),
                  byte(25), byte(26), byte(27));
    a.mac = mac;
    a.static_address = (byte(76) & 1) != 0;
    a.ip = Dotted(reply, 77);
    a.mask = Dotted(reply, 83);
    a.gateway = Dotted(reply, 87);
    a.dns1 = Dotted(reply, 293);
    a.dns2 = Dotted(reply, 297);
    // Two bytes, low byte first.
    a.network_type = static_cast<std::int16_t>(byte(14) | (byte(15) << 8));
    return a;
}

std::vector<std::string> TestNet::JournalEntries(int camera, std::string_view kind) const {
    std::vector<std::string> entries;
    // A line with no "kind" field gives nullopt, which never equals `kind`.
    for (auto& line : JournalLines(camera))
        if (JsonField(line, "kind") == kind)
            entries.push_back(std::move(line));
    return entries;
}

std::vector<std::string> TestNet::WaitForJournal(int camera, std::string_view needle,
                                                 std::size_t count,
                                                 std::chrono::milliseconds timeout) const {
    // The journal is reread in full about every 10 ms, and a line counts if the needle appears
    // anywhere in it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::string> found;
        for (auto& line : JournalLines(camera))
            if (line.find(needle) != std::string::npos)
                found.push_back(std::move(line));
        // At the deadline, whatever was found is returned, possibly fewer than count lines, so
        // callers must check the size.
        if (found.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return found;
        ::poll(nullptr, 0, 10);
    }
}

// noexcept because it runs from the destructor and from the constructor's failure path; errors are
// printed, not thrown.
void TestNet::Teardown() noexcept {
    try {
        // Cameras are stopped before their namespaces are deleted, each getting SIGTERM and a
        // grace period before SIGKILL.
        for (int i = 0; i < CameraCount(); ++i)
            StopCamsim(i);
        // Cameras first, so that no camera is left attached to a vanished switch meanwhile.
        for (auto it = created_namespaces_.rbegin(); it != created_namespaces_.rend(); ++it)
            DeleteNamespace(*it);
        // Also removes namespaces with this prefix that were never recorded in
        // created_namespaces_.
        for (const auto& ns : NamespacesWithPrefix(prefix_))
            DeleteNamespace(ns);
        created_namespaces_.clear();
        if (!temp_dir_.empty()) {
            std::error_code ignored;
            // The error_code form, so a missing or half-removed directory does not throw.
            std::filesystem::remove_all(temp_dir_, ignored);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "testnet: teardown of %s: %s\n", prefix_.c_str(), e.what());
    }
    // Closed last, after the cleanup above, so the guardian wakes to find nothing left. It is
    // closed even when that cleanup failed, and then the guardian removes the rest.
    if (guardian_fd_ >= 0) {
        ::close(guardian_fd_);
        guardian_fd_ = -1;
    }
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> NamespacesWithPrefix(std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code, a missing /run/netns yields no names instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(kNetnsDir, error)) {
        const auto name = entry.path().filename().string();
        // rfind at position 0 is a starts-with test.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    // Sorted, so results do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SweepStaleNamespaces() {
    std::vector<std::string> removed;
    // Names whose pid cannot be read, and those of live processes including this one, are left
    // alone.
    for (const auto& ns : NamespacesWithPrefix(kNamePrefix)) {
        const pid_t owner = OwnerPid(ns);
        if (owner == 0 || ProcessAlive(owner))
            continue;
        DeleteNamespace(ns);
        removed.push_back(ns);
    }
    std::error_code error;
    // Temp directories of dead owners go too, found by the same naming; plain files with such
    // names are kept.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
        const auto name = entry.path().filename().string();
        const pid_t owner = OwnerPid(name);
        // is_directory with an error_code gives false on error, so the entry is left in place.
        if (owner != 0 && entry.is_directory(error) && !ProcessAlive(owner))
            std::filesystem::remove_all(entry.path(), error);
    }
    return removed;
}

std::string RootNetworkSnapshot() {
    std::string snapshot;
    // Link names and flags only: counters and carrier timing are no business of ours.
    const auto links = RunCommand({"ip", "-o", "link", "show"});
    std::istringstream lines(links.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, name, flags;
        words >> index >> name >> flags;
        snapshot += index + " " + name + " " + flags + "\n";
    }
    // Addresses and the routes of every table are taken whole; a command that fails adds nothing.
    snapshot += RunCommand({"ip", "-4", "-o", "addr", "show"}).out;
    snapshot += RunCommand({"ip", "-4", "route", "show", "table", "all"}).out;
    return snapshot;
}

// Looks only at keys of the outermost object: in {"a":1,"b":{"c":2}}, key a gives "1", b gives
// {"c":2}, and c gives nullopt. String values come back unescaped and any other value as its raw
// text. read_string consumes each string whole, so braces and commas inside strings never change
// the depth or end a value.
std::optional<std::string> JsonField(std::string_view line, std::string_view key) {
    std::size_t i = 0;
    // Reads a JSON string starting at the quote at `i`; leaves `i` after the closing quote.
    auto read_string = [&](std::string& out) {
        // Skips the opening quote.
        ++i;
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char escaped = line[++i];
                switch (escaped) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'u':
                    if (i + 4 < line.size()) {
                        out += static_cast<char>(
                            std::strtoul(std::string(line.substr(i + 1, 4)).c_str(), nullptr, 16));
                        i += 4;
                    }
                    break;
                default:
                    out += escaped;
                }
            } else {
                out += line[i];
            }
            ++i;
        }
        // Skips the closing quote. For an unterminated string, i ends past the line, which ends
        // the outer loop.
        ++i;
    };
    int depth = 0;
    bool expecting_key = false;
    while (i < line.size()) {
        const char ch = line[i];
        if (ch == '"') {
            std::string text;
            read_string(text);
            // Only a string right after the '{' or a ',' of the outermost object is taken as a
            // key; other strings, values included, are skipped.
            if (depth == 1 && expecting_key) {
                // Skips the spaces and colon between the key and its value.
                while (i < line.size() && (line[i] == ' ' || line[i] == ':'))
                    ++i;
                if (text != key) {
                    expecting_key = false;
                    // With expecting_key cleared, a string value that follows is skipped whole,
                    // and other value characters go through the outer loop without being read as
                    // keys.
                    continue;
                }
                if (i < line.size() && line[i] == '"') {
                    std::string value;
                    read_string(value);
                    return value;
                }
                // Any other value: up to the comma or brace that ends it at this depth.
                const std::size_t start = i;
                int nested = 0;
                bool in_string = false;
                for (; i < line.size(); ++i) {
                    const char c = line[i];
                    if (in_string) {
                        if (c == '\\')
                            ++i;
                        else if (c == '"')
                            in_string = false;
                    } else if (c == '"') {
                        in_string = true;
                    } else if (c == '{' || c == '[') {
                        ++nested;
                    } else if (c == '}' || c == ']') {
                        // A closing brace at nesting 0 closes the enclosing object, which also
                        // ends the value.
                        if (nested == 0)
                            break;
                        --nested;
                    } else if (c == ',' && nested == 0) {
                        break;
                    }
                }
                // Spaces before the ending comma stay in the returned text.
                return std::string(line.substr(start, i - start));
            }
            expecting_key = false;
            continue;
        }
        if (ch == '{' || ch == '[') {
            ++depth;
            // Keys are looked for only when the depth-1 container is an object, not an array.
            expecting_key = ch == '{' && depth == 1;
        } else if (ch == '}' || ch == ']') {
            --depth;
        } else if (ch == ',' && depth == 1) {
            // A comma at depth 1 means the next string is a key.
            expecting_key = true;
        }
        ++i;
    }
    return std::nullopt;
}

// Splits a JSON array into its top-level elements as raw text trimmed of spaces: [1, "a,b", [2,3]]
// gives 1, "a,b" and [2,3]. Anything other than spaces before '[' gives no elements, and so does
// [].
std::vector<std::string> JsonArray(std::string_view json) {
    std::vector<std::string> elements;
    std::size_t i = 0;
    while (i < json.size() && json[i] == ' ')
        ++i;
    if (i >= json.size() || json[i] != '[')
        return elements;
    ++i;
    std::size_t start = i;
    int nested = 0;
    bool in_string = false;
    for (; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++nested;
        } else if ((c == ',' || c == ']') && nested == 0) {
            const auto element = json.substr(start, i - start);
            const auto first = element.find_first_not_of(' ');
            // Blank elements, such as the single one in [], are dropped.
            if (first != std::string_view::npos)
                elements.emplace_back(
                    element.substr(first, element.find_last_not_of(' ') - first + 1));
            if (c == ']')
                break;
            start = i + 1;
        } else if (c == '}' || c == ']') {
            // A closing bracket or brace here belongs to a nested element.
            --nested;
        }
    }
    return elements;
}

// Keeps a descriptor of the namespace /proc/self/ns/net refers to, so the destructor can move the
// thread back to it.
ScopedNamespace::ScopedNamespace(const std::string& ns)
    : original_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    if (original_ < 0)
        throw std::runtime_error("cannot open this thread's network namespace");
    const int fd = detail::OpenNamespace(ns);
    // If entering fails, the constructor throws and the destructor never runs, so both descriptors
    // are closed here.
    try {
        detail::EnterNamespace(fd);
    } catch (...) {
        detail::CloseFd(fd);
        detail::CloseFd(original_);
        throw;
    }
    // Once setns has succeeded, the target's descriptor is no longer needed; the thread stays
    // inside.
    detail::CloseFd(fd);
}

ScopedNamespace::~ScopedNamespace() {
    // The result is not checked: a destructor cannot throw, so if setns fails the thread stays
    // where it is.
    setns(original_, CLONE_NEWNET);
    detail::CloseFd(original_);
}

} // namespace seekmark::testnet
