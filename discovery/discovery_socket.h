#pragma once
// Setting up the discovery socket and putting the request on the wire; shared by the search and
// the WLAN test.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "discovery/wire.h"
#include "platform/udp_socket.h"

namespace seekmark {

// What the socket set-up needs from its surroundings, so that tests can stand in for them.
struct DiscoverySocketHooks {
    // The host's primary address in dotted form, or "" when it has none.
    std::function<std::string()> getLocalAddress;
    // Shows the local address in the window caption ("" shows "N/A").
    std::function<void(const std::string&)> showLocalAddress;
    std::function<void()> prepareAutoIpAlias;
    std::function<void()> removeAutoIpAlias;
    std::function<void(int milliseconds)> sleep;
    // Binds the socket to the wildcard address and an ephemeral port.
    std::function<bool(UdpSocket&)> bind = [](UdpSocket& s) { return s.Bind(0); };
};

// Writes the request header into `buffer`, opens a broadcast socket, refreshes the caption,
// makes sure the temporary link-local address exists, and binds. A failed bind is retried with a
// new socket: six times after a one-second pause, then once after renewing the link-local
// address; after eight attempts the socket stays unbound (its first send binds it).
void OpenDiscoverySocket(UdpSocket& socket, std::span<std::uint8_t, kDiscoveryBufferSize> buffer,
                         const DiscoverySocketHooks& hooks);

// Sends the request in `buffer` three times, each out of every interface. Results are ignored.
void SendDiscoveryRequests(UdpSocket& socket,
                           std::span<const std::uint8_t, kDiscoveryBufferSize> buffer);

using DiscoveryDatagram = std::array<std::uint8_t, kDiscoveryBufferSize>;

} // namespace seekmark
