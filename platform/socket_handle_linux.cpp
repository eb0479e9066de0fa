/*
 * Closes a socket handle's descriptor and bounds poll waits on one descriptor by a fixed deadline.
 * PollWithin fixes the deadline once and polls again with the time left after each EINTR.
 * WaitReadableWithin turns poll's count into Ready, TimedOut or Failed.
 */
#include "platform/socket_handle.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace seekmark {

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
        Reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void SocketHandle::Reset(int fd) {
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
}

int PollWithin(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    pollfd p{fd, events, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up, so 0.3 ms left still polls for 1 ms rather than 0. A negative remainder
        // becomes 0, which makes the last poll a non-blocking check.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

WaitResult WaitReadableWithin(int fd, int timeoutMs) {
    if (fd < 0)
        return WaitResult::Failed;
    const int n = PollWithin(fd, POLLIN, timeoutMs);
    if (n < 0)
        return WaitResult::Failed;
    return n == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

} // namespace seekmark
