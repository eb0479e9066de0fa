/*
 * Implements TcpSocket on POSIX sockets. Open makes a close-on-exec IPv4 stream socket. Connect
 * turns the socket non-blocking only for the handshake and then restores its flags. SendAll and
 * Receive pass MSG_DONTWAIT on each call, so the descriptor otherwise stays blocking. Each wait is
 * a poll bounded by the caller's milliseconds, and SendAll spends a single deadline across all of
 * its waits. A call on a socket that is not open returns false or -1 without a system call.
 */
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

bool TcpSocket::Open() {
    fd_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd_.IsOpen();
}

void TcpSocket::Close() {
    fd_.Reset();
}

bool TcpSocket::Connect(std::uint32_t address, std::uint16_t port, int timeoutMs) {
    if (!fd_.IsOpen())
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);

    // A blocking connect to a host that drops the handshake waits minutes; connecting without
    // blocking bounds it by the caller's wait.
    const int flags = fcntl(fd_.Get(), F_GETFL);
    // When the flags cannot be read or set, this fails with the socket still blocking and
    // unconnected.
    if (flags < 0 || fcntl(fd_.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    bool connected = false;
    if (connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        // An EINTR also leaves the handshake going on by itself, so both cases wait for
        // writability. SO_ERROR then tells success from refusal, since a refused connect also
        // wakes the poll.
        if (PollWithin(fd_.Get(), POLLOUT, timeoutMs) > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            connected =
                getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    // Puts the original flags back on each path that changed them, so later sends and receives see
    // a blocking socket.
    fcntl(fd_.Get(), F_SETFL, flags);
    return connected;
}

bool TcpSocket::SendAll(std::span<const std::uint8_t> bytes, int timeoutMs) {
    if (!fd_.IsOpen())
        return false;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole send. With 500 ms and two stalls, the second poll gets only
    // what is left of the 500.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Rounded up, so 0.4 ms left becomes a 1 ms poll rather than an immediate give-up at
            // 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 ||
                PollWithin(fd_.Get(), POLLOUT, static_cast<int>(left.count())) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

WaitResult TcpSocket::WaitReadable(int timeoutMs) {
    return WaitReadableWithin(fd_.Get(), timeoutMs);
}

int TcpSocket::Receive(std::span<std::uint8_t> buffer) {
    // A receive of nothing returns 0, which would read as the peer's close.
    if (!fd_.IsOpen() || buffer.empty())
        return -1;
    ssize_t n;
    do {
        n = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A short count is possible: n is what was queued at that moment, never more than the buffer's
    // size.
    return n < 0 ? -1 : static_cast<int>(n);
}

} // namespace seekmark
