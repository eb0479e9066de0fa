#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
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

// Whether a process that may have added the address holds a claim under `prefix`, other than
// the socket bound to `ours`.
bool ClaimedByAnother(const std::string& prefix, const std::string& ours) {
    for (const auto& name : BoundAbstractNames(prefix)) {
        if (name == ours)
            continue;
        // A claim's holder takes every connection at once (LinkLocalClaim's drain), so a queue
        // that stays full is no claim's: a name bound to look like one.
        Listener holder;
        int error = EAGAIN;
        for (int attempt = 0; attempt < 5 && error == EAGAIN; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            error = AbstractListener(name, holder);
        }
        if (error == 0 && MayHaveNetAdmin(holder.pid))
            return true;
    }
    return false;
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

int AbstractListener(std::string_view name, Listener& listener) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(name, address);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        error = errno;
    close(fd);
    if (error == 0)
        listener = Listener{credentials.pid, credentials.uid};
    return error;
}

bool MayHaveNetAdmin(pid_t pid) {
    const std::string status = ReadAll(("/proc/" + std::to_string(pid) + "/status").c_str());
    const std::size_t line = status.find("\nCapEff:");
    if (line == std::string::npos)
        return true; // hidden from us (hidepid): taken as a holder, the safe side
    const unsigned long long effective = std::strtoull(status.c_str() + line + 8, nullptr, 16);
    return (effective >> kCapNetAdmin & 1) != 0;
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
    // Checked again once bound: of two taking it at once, each sees the other and neither keeps
    // it.
    if (!bound || listen(fd, SOMAXCONN) != 0 || ClaimedByAnother(prefix, name)) {
        close(fd);
        return claim;
    }
    // Whoever checks the claim connects to it: each connection is taken and closed at once, so
    // that nobody can fill the queue to make the claim look like none.
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0) {
        close(fd);
        return claim;
    }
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
                if (connection >= 0)
                    close(connection);
            }
        }
        close(stopped);
    });
    return claim;
}

} // namespace seekmark::linuxnet
