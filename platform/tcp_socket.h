#pragma once
// A TCP client connection to a camera: connect with a time-out, send, wait for data, receive.
// Blocking calls, each bounded by the wait its caller gives.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/socket_handle.h"

namespace seekmark {

class TcpSocket {
public:
    // Creates an IPv4 stream socket; false when it cannot be created.
    bool Open();
    bool IsOpen() const { return fd_.IsOpen(); }
    void Close();

    // Connects to `address` (network byte order) and `port`, giving up after `timeoutMs`. False
    // when the connection was refused, the host is unreachable or the time ran out; the socket
    // then stays open but unusable, and only Close() is useful.
    bool Connect(std::uint32_t address, std::uint16_t port, int timeoutMs);

    // Sends every byte, waiting up to `timeoutMs` in all for room in the send buffer. False on a
    // closed or reset connection or when the time ran out. Never raises SIGPIPE.
    bool SendAll(std::span<const std::uint8_t> bytes, int timeoutMs);

    // Ready also when the peer has closed or reset the connection: Receive then tells which.
    WaitResult WaitReadable(int timeoutMs);

    // Receives what is waiting, at most `buffer.size()` bytes, without blocking. Returns the count,
    // 0 when the peer closed the connection, -1 on an error (a reset included), when nothing was
    // waiting, or for an empty buffer.
    int Receive(std::span<std::uint8_t> buffer);

    int Descriptor() const { return fd_.Get(); }

private:
    SocketHandle fd_;
};

} // namespace seekmark
