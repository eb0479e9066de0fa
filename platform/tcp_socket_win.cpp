// The Windows side of the camera connection, on Winsock 2: the socket never blocks, and every
// wait is bounded by the caller's time.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

#include "platform/tcp_socket.h"
#include "platform/winsock_win.h"

namespace seekmark {

namespace {

// The SOCKET is kept in the int descriptor of the shared handle; this casts it back for Winsock
// calls.
SOCKET Native(int fd) {
    return static_cast<SOCKET>(fd);
}

// Waits up to `timeoutMs` for a connect under way to end; true when it connected. select() rather
// than WSAPoll, which on older Windows never reports a refused connection.
bool WaitConnected(SOCKET s, int timeoutMs) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes {1, 500000}.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock makes no use of select's first argument. A refused connect lands in the failed set,
    // and a result of 0 means the time ran out.
    if (select(0, nullptr, &writable, &failed, &wait) <= 0 || FD_ISSET(s, &failed))
        return false;
    int error = 0;
    int length = sizeof error;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
           error == 0;
}

} // namespace

bool TcpSocket::Open() {
    if (!winnet::StartWinsock())
        return false;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        fd_.Reset();
        return false;
    }
    fd_.Reset(static_cast<int>(s));
    u_long nonBlocking = 1;
    // The socket stays non-blocking for its whole life, so Connect, SendAll and Receive get
    // WSAEWOULDBLOCK instead of a wait.
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return true;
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
    const SOCKET s = Native(fd_.Get());
    // On this non-blocking socket, connect normally fails at once with WSAEWOULDBLOCK and finishes
    // in WaitConnected.
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return true;
    const int error = WSAGetLastError();
    // Clamped at 0, so a negative wait becomes a single check rather than a negative timeval.
    return (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) &&
           WaitConnected(s, std::max(timeoutMs, 0));
}

bool TcpSocket::SendAll(std::span<const std::uint8_t> bytes, int timeoutMs) {
    if (!fd_.IsOpen())
        return false;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole send, as on Linux: each stall polls only for the time still
    // left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const SOCKET s = Native(fd_.Get());
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n =
            send(s, reinterpret_cast<const char*>(bytes.data() + sent),
                 static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20)), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            // Rounded up, so less than a millisecond left still gets a 1 ms poll.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 ||
                PollWithin(fd_.Get(), POLLWRNORM, static_cast<int>(left.count())) <= 0)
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
    // No flag is needed to avoid blocking, since Open made the socket non-blocking. The size is
    // clamped to fit recv's int length.
    const int n = recv(Native(fd_.Get()), reinterpret_cast<char*>(buffer.data()),
                       static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7fffffff)), 0);
    // WSAEWOULDBLOCK, meaning nothing was waiting, maps to -1 as well, as the header states.
    return n == SOCKET_ERROR ? -1 : n;
}

} // namespace seekmark
