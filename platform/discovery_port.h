#pragma once
// The one local UDP port a run's discovery sockets bind to, so that the firewall opening can
// admit the replies to that port and to nothing else.
//
// Every search opens a new discovery socket. Were each bound to an ephemeral port of its own, the
// opening would have to cover the whole ephemeral range, or be moved before every search. So the
// run picks one port at start-up (an ephemeral port the system hands out, then let go), the
// opening is made for it once, and every discovery socket of the run binds to it. Should another
// program take the port between two searches, the socket is bound to a fresh ephemeral port
// instead, which becomes the run's port, and the opening moves with it.

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/udp_socket.h"

namespace seekmark {

class DiscoveryPort {
public:
    // `moved` is called with the new port whenever a bind had to take another port than the
    // run's; it runs on the binding thread, before Bind returns.
    explicit DiscoveryPort(std::function<void(std::uint16_t)> moved) : moved_(std::move(moved)) {}

    // Picks the run's port, once: later calls return the port in use. 0 when no port could be
    // had (the first Bind then picks one).
    std::uint16_t Pick();

    // Binds the open `socket` to the run's port; when that port is taken (or none was picked yet),
    // to a fresh ephemeral port, which becomes the run's port. False when neither bind worked.
    bool Bind(UdpSocket& socket);

    std::uint16_t Port() const;

private:
    mutable std::mutex mutex_;
    std::uint16_t port_ = 0;
    std::function<void(std::uint16_t)> moved_;
};

// The local port `socket` is bound to; 0 when it is not bound.
std::uint16_t LocalPort(const UdpSocket& socket);

} // namespace seekmark
