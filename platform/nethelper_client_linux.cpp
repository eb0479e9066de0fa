#include "platform/nethelper_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/module_loader.h"

namespace seekmark::nethelper {

namespace {

// Beyond the longest a request may take (an echo's wait, an ARP probe's second), the helper is
// taken as hung.
constexpr int kAnswerMarginMs = 3000;

class Helper {
public:
    ~Helper() { Stop(); }

    std::optional<std::string> Exchange(const std::string& line, int waitMs) {
        const std::lock_guard lock(mutex_);
        // The helper acts in the network namespace it was started in, which must be the
        // caller's (a thread may have moved to another one since).
        if (fd_ >= 0 && namespace_ != CurrentNamespace())
            Stop();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !Start())
                return std::nullopt;
            if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(line.size())) {
                if (auto answer = Receive(waitMs))
                    return answer;
                Stop(); // hung or gone mid-request: no second try, the request may have acted
                return std::nullopt;
            }
            // Gone since the last request (killed, say): start it again once.
            Stop();
        }
        return std::nullopt;
    }

    void Stop() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (pid_ > 0) {
            // The closed socket ends it; a hung one is ended here.
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
                if (i == 50)
                    kill(pid_, SIGKILL);
                usleep(10'000);
            }
        }
        pid_ = -1;
    }

private:
    bool Start() {
        const std::string path = ProgramDirectory() + kHelperFile;
        if (access(path.c_str(), X_OK) != 0)
            return false;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The helper's standard input is its end of the pair; nothing else of ours goes along.
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char name[] = "seekmark-nethelper";
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        if (spawned != 0) {
            close(pair[0]);
            return false;
        }
        fd_ = pair[0];
        pid_ = pid;
        namespace_ = CurrentNamespace();
        return true;
    }

    static ino_t CurrentNamespace() {
        struct stat info {};
        return stat("/proc/thread-self/ns/net", &info) == 0 ? info.st_ino : 0;
    }

    std::optional<std::string> Receive(int waitMs) {
        pollfd watch{fd_, POLLIN, 0};
        for (;;) {
            const int ready = poll(&watch, 1, waitMs + kAnswerMarginMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char buffer[kMaxMessage + 1];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0 || static_cast<std::size_t>(got) > kMaxMessage)
                return std::nullopt;
            return std::string(buffer, static_cast<std::size_t>(got));
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    pid_t pid_ = -1;
    ino_t namespace_ = 0;
};

Helper& TheHelper() {
    static Helper helper;
    return helper;
}

int ExpectedWaitMs(const Request& request) {
    // An ARP probe takes a second, after a wait of up to a second for the user's turn (the
    // helper's bound on probes); an address is added only after one, and under a lock of the
    // host's that another helper may hold for a few seconds at most.
    switch (request.kind) {
    case Kind::Echo:
        return 1000 + request.timeoutMs;
    case Kind::Arp:
        return 1000 + 1000;
    case Kind::ArpSet:
        // Its requests' sending time, then the wait for the last answers (the turn that may hold
        // up the last request, and under a second).
        return static_cast<int>(ProbeSetSendingMs(request.destinations.size())) + 1000 + 1000;
    case Kind::Add:
        return 1000 + 1000 + 3500;
    case Kind::Delete:
        return 0;
    }
    return 0;
}

} // namespace

std::optional<int> Ask(const Request& request) {
    const auto answer = TheHelper().Exchange(Format(request), ExpectedWaitMs(request));
    return answer ? ParseResult(*answer) : std::nullopt;
}

std::optional<EchoResult> AskEcho(const Request& request) {
    const auto answer = TheHelper().Exchange(Format(request), ExpectedWaitMs(request));
    return answer ? ParseEcho(*answer) : std::nullopt;
}

std::optional<std::vector<int>> AskArpSet(unsigned interfaceIndex, std::uint32_t source,
                                          std::span<const std::uint32_t> destinations) {
    std::vector<int> results;
    for (std::size_t start = 0; start < destinations.size(); start += kMaxProbeSet) {
        Request request{Kind::ArpSet, interfaceIndex, 0, source, 0, {}, {}};
        const auto part =
            destinations.subspan(start, std::min(kMaxProbeSet, destinations.size() - start));
        request.destinations.assign(part.begin(), part.end());
        const auto answer = TheHelper().Exchange(Format(request), ExpectedWaitMs(request));
        const auto parsed = answer ? ParseProbeSet(*answer, part.size()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        results.insert(results.end(), parsed->begin(), parsed->end());
    }
    return results;
}

void StopHelper() {
    TheHelper().Stop();
}

} // namespace seekmark::nethelper
