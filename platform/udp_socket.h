#pragma once
// A UDP socket for the discovery protocol: broadcast out of every interface, replies on the one
// socket bound to the wildcard address.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/socket_handle.h"

namespace seekmark {

// An interface a broadcast can leave through: up, not loopback, holding an IPv4 address.
struct BroadcastInterface {
    unsigned index = 0;
    std::string name; // without an address label ("eth0", not "eth0:1")
};

class UdpSocket {
public:
    // Creates an IPv4 UDP socket with broadcasting enabled; false when it cannot be created.
    bool Open();
    bool IsOpen() const { return fd_.IsOpen(); }
    // Binds to 0.0.0.0 and `port` (0: ephemeral).
    bool Bind(std::uint16_t port = 0);
    bool SetReceiveBufferSize(int bytes);
    void Close();

    // Sends the datagram to the limited broadcast address and `port`. A Linux host sends a
    // limited broadcast through one route only, and not at all without a default route, so the
    // datagram goes out of every interface that is up and holds an IPv4 address. Returns the
    // number of interfaces it left through.
    int BroadcastOnAllInterfaces(std::span<const std::uint8_t> datagram, std::uint16_t port);
    // The same out of the one interface `index` only; true when the datagram left whole.
    bool BroadcastOnInterface(unsigned index, std::span<const std::uint8_t> datagram,
                              std::uint16_t port);
    // The interfaces BroadcastOnAllInterfaces sends out of, in index order.
    static std::vector<BroadcastInterface> ListBroadcastInterfaces();

    WaitResult WaitReadable(int timeoutMs);

    // Receives one datagram into `buffer` without waiting. Returns its length; kNothingPending
    // when no datagram is queued; kReceiveFailed when the receive fails or the datagram did not
    // fit (it is dropped, never cut short).
    static constexpr int kReceiveFailed = -1;
    static constexpr int kNothingPending = -2;
    int Receive(std::span<std::uint8_t> buffer);

    int Descriptor() const { return fd_.Get(); }

private:
    SocketHandle fd_;
};

} // namespace seekmark
