#pragma once
// What the socket classes share: the owned descriptor, and waiting for it.

#include "platform/wait_result.h"

namespace seekmark {

// Owns one socket descriptor and closes it; moves, never copies.
class SocketHandle {
public:
    SocketHandle() = default;
    ~SocketHandle() { Reset(); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    SocketHandle(SocketHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SocketHandle& operator=(SocketHandle&& other) noexcept;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes the descriptor held and takes `fd` (-1: none).
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Waits up to `timeoutMs` for `events` (poll flags) on `fd`. Signals do not cut the wait short:
// the time already spent counts against it. Returns poll's result.
int PollWithin(int fd, short events, int timeoutMs);

// Waits up to `timeoutMs` for `fd` to become readable.
WaitResult WaitReadableWithin(int fd, int timeoutMs);

} // namespace seekmark
