#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

LinkLocalClaim::~LinkLocalClaim() {
    Release();
}

LinkLocalClaim::LinkLocalClaim(LinkLocalClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stop_(std::exchange(other.stop_, -1)),
      drain_(std::move(other.drain_)) {}

LinkLocalClaim& LinkLocalClaim::operator=(LinkLocalClaim&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        stop_ = std::exchange(other.stop_, -1);
        drain_ = std::move(other.drain_);
    }
    return *this;
}

void LinkLocalClaim::Release() {
    if (stop_ >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(stop_, &byte, 1);
    }
    if (drain_.joinable())
        drain_.join();
    if (stop_ >= 0)
        close(stop_);
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    stop_ = -1;
}

namespace {

constexpr int kCapNetAdmin = 12;
// How long a check waits for the holders' answers (a holder answers at once).
constexpr auto kProofWait = std::chrono::milliseconds(500);

socklen_t AbstractAddress(std::string_view name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    // A leading zero byte puts the name in the abstract namespace: no file, nothing to clean up.
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::string ReadAll(const char* path) {
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[8192];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

std::string ClaimPrefix(unsigned index, std::uint32_t address) {
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    return "seekmark-link-local/" + std::to_string(index) + "/" + dotted + "/";
}

// A connection to a name that may be a claim, whose listener passed the first look.
struct Asked {
    int fd = -1;
    pid_t listener = 0;
};

// Connects to `name` with the credentials of whoever sends on the connection asked for
// (SO_PASSCRED); the descriptor, or -1 when nobody takes the connection. A claim's holder takes
// every connection at once (LinkLocalClaim's drain), so a queue that stays full is no claim's.
int ConnectAsking(const std::string& name) {
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return fd;
        const int error = errno;
        close(fd);
        if (error != EAGAIN)
            return -1;
    }
    return -1;
}

// The process that sent what arrived on `fd`, as the kernel tells it (SCM_CREDENTIALS); 0 when
// nothing came with credentials.
pid_t Sender(int fd) {
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(fd, &message, MSG_DONTWAIT) != 1)
        return 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            return credentials.pid;
        }
    }
    return 0;
}

// Whether a process that may have added the address holds a claim under `prefix`, other than
// the socket bound to `ours`. A name counts only when the process that listens on it (SO_PEERCRED,
// fixed when it began to listen) is alive and has CAP_NET_ADMIN (HoldsNetAdmin), and that same
// process answers the connection itself: a socket handed to another process, whose maker has
// ended or has since become something else (the capable helper, by exec), is no claim. The
// answers are awaited together, so names bound only to make a check wait cost one wait.
bool ClaimedByAnother(const std::string& prefix, const std::string& ours) {
    std::vector<Asked> asked;
    for (const auto& name : BoundAbstractNames(prefix)) {
        if (name == ours)
            continue;
        const int fd = ConnectAsking(name);
        if (fd < 0)
            continue;
        ucred listener{};
        socklen_t size = sizeof listener;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &listener, &size) != 0 ||
            !HoldsNetAdmin(listener.pid)) {
            close(fd);
            continue;
        }
        asked.push_back({fd, listener.pid});
    }
    bool claimed = false;
    const auto deadline = std::chrono::steady_clock::now() + kProofWait;
    while (!claimed && !asked.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        std::vector<pollfd> watch;
        for (const Asked& a : asked)
            watch.push_back({a.fd, POLLIN, 0});
        if (poll(watch.data(), watch.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (std::size_t i = watch.size(); i-- > 0;) {
            if (watch[i].revents == 0)
                continue;
            const pid_t sender = Sender(asked[i].fd);
            if (sender != 0 && sender == asked[i].listener && HoldsNetAdmin(sender))
                claimed = true;
            close(asked[i].fd);
            asked.erase(asked.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const Asked& a : asked)
        close(a.fd);
    return claimed;
}

} // namespace

std::vector<std::string> BoundAbstractNames(std::string_view prefix) {
    std::vector<std::string> names;
    const std::string text = ReadAll("/proc/thread-self/net/unix");
    const std::string marker = " @" + std::string(prefix);
    for (std::size_t at = 0; (at = text.find(marker, at)) != std::string::npos;) {
        const std::size_t start = at + 2;
        const std::size_t end = text.find('\n', start);
        std::string name = text.substr(start, end == std::string::npos ? end : end - start);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
        at = start;
    }
    return names;
}

bool HoldsNetAdmin(pid_t pid) {
    if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH))
        return false; // gone
    const std::string status = ReadAll(("/proc/" + std::to_string(pid) + "/status").c_str());
    const std::size_t line = status.find("\nCapEff:");
    if (line == std::string::npos)
        return true; // alive but hidden from us (hidepid): taken as a holder, the safe side
    const unsigned long long effective = std::strtoull(status.c_str() + line + 8, nullptr, 16);
    if ((effective >> kCapNetAdmin & 1) == 0)
        return false;
    // Capabilities count in the user namespace the process is in: every capability in one of a
    // user's own is no power over this network. Its map of user ids reads as ours only when it
    // is in ours.
    const std::string map = ReadAll(("/proc/" + std::to_string(pid) + "/uid_map").c_str());
    return map.empty() || map == ReadAll("/proc/self/uid_map");
}

LinkLocalClaim LinkLocalClaim::Take(unsigned index, std::uint32_t address) {
    LinkLocalClaim claim;
    const std::string prefix = ClaimPrefix(index, address);
    if (ClaimedByAnother(prefix, {}))
        return claim;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return claim;
    // A name of this process's own: another user who binds one first does not stop us, and is
    // no holder (ClaimedByAnother).
    std::string name;
    bool bound = false;
    for (int attempt = 0; attempt < 16 && !bound; ++attempt) {
        name = prefix + std::to_string(getpid()) + "." + std::to_string(attempt);
        sockaddr_un local;
        const socklen_t length = AbstractAddress(name, local);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), length) == 0;
    }
    int stop[2];
    if (!bound || listen(fd, SOMAXCONN) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
        close(fd);
        return claim;
    }
    // Whoever checks the claim connects to it: each connection is answered with one byte, which
    // carries this process's credentials to the checker, and closed at once, so that nobody can
    // fill the queue to make the claim look like none.
    claim.fd_ = fd;
    claim.stop_ = stop[1];
    claim.drain_ = std::thread([fd, stopped = stop[0]] {
        for (;;) {
            pollfd watch[2] = {{fd, POLLIN, 0}, {stopped, POLLIN, 0}};
            if (poll(watch, 2, -1) < 0 && errno != EINTR)
                break;
            if (watch[1].revents != 0)
                break;
            if (watch[0].revents != 0) {
                const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (connection >= 0) {
                    const char byte = 'c';
                    [[maybe_unused]] const ssize_t sent =
                        send(connection, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    close(connection);
                }
            }
        }
        close(stopped);
    });
    // Checked again once it answers: of two taking it at once, each sees the other and neither
    // keeps it.
    if (ClaimedByAnother(prefix, name))
        claim.Release();
    return claim;
}

} // namespace seekmark::linuxnet
