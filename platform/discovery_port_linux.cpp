/*
 * Binds every discovery socket of a run to one shared UDP port, kept in `port_` under a mutex;
 * Pick chooses it once, Bind falls back to a fresh ephemeral port that becomes the new one, and
 * Port reads it.
 */
#include "platform/discovery_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace seekmark {

std::uint16_t LocalPort(const UdpSocket& socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (!socket.IsOpen() ||
        getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET)
        return 0;
    return ntohs(local.sin_port);
}

std::uint16_t DiscoveryPort::Pick() {
    std::lock_guard lock(mutex_);
    if (port_ == 0) {
        UdpSocket probe;
        // Binding to port 0 lets the system choose an ephemeral port, whose number is then kept.
        if (probe.Open() && probe.Bind(0))
            port_ = LocalPort(probe);
    }
    return port_;
}

bool DiscoveryPort::Bind(UdpSocket& socket) {
    std::uint16_t moved = 0;
    {
        std::lock_guard lock(mutex_);
        if (port_ != 0 && socket.Bind(port_))
            return true;
        if (!socket.Bind(0))
            return false;
        const std::uint16_t port = LocalPort(socket);
        // A fallback port read back as 0 leaves the run's port unchanged.
        if (port != 0 && port != port_)
            port_ = moved = port;
    }
    // Called after the lock is released, so the callback may call Port or Pick without
    // deadlocking.
    if (moved != 0 && moved_)
        moved_(moved);
    return true;
}

std::uint16_t DiscoveryPort::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

} // namespace seekmark
