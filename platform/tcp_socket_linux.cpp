#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace seekmark {

namespace {

// poll() that survives signals, counting the time already spent against `timeoutMs`.
int PollFor(pollfd& p, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

TcpSocket::~TcpSocket() {
    Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool TcpSocket::Open() {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

void TcpSocket::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool TcpSocket::Connect(std::uint32_t address, std::uint16_t port, int timeoutMs) {
    if (fd_ < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);

    // A blocking connect to a host that drops the handshake waits minutes; connecting without
    // blocking bounds it by the caller's wait.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    bool connected = false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        pollfd p{fd_, POLLOUT, 0};
        if (PollFor(p, timeoutMs) > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    fcntl(fd_, F_SETFL, flags);
    return connected;
}

bool TcpSocket::SendAll(std::span<const std::uint8_t> bytes, int timeoutMs) {
    if (fd_ < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fd_, POLLOUT, 0};
            if (left.count() <= 0 || PollFor(p, static_cast<int>(left.count())) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

WaitResult TcpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0)
        return WaitResult::Failed;
    pollfd p{fd_, POLLIN, 0};
    const int n = PollFor(p, timeoutMs);
    if (n < 0)
        return WaitResult::Failed;
    return n == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

int TcpSocket::Receive(std::span<std::uint8_t> buffer) {
    // A receive of nothing returns 0, which would read as the peer's close.
    if (fd_ < 0 || buffer.empty())
        return -1;
    ssize_t n;
    do {
        n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

} // namespace seekmark
