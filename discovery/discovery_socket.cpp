#include "discovery/discovery_socket.h"

namespace seekmark {

void OpenDiscoverySocket(UdpSocket& socket, std::span<std::uint8_t, kDiscoveryBufferSize> buffer,
                         const DiscoverySocketHooks& hooks) {
    for (int attempt = 0;; ++attempt) {
        WriteDiscoveryRequest(buffer);
        socket.Open(); // a socket that cannot be created shows up as failed sends, not here

        const std::string local = hooks.getLocalAddress ? hooks.getLocalAddress() : std::string();
        if (hooks.showLocalAddress)
            hooks.showLocalAddress(local);
        if (hooks.prepareAutoIpAlias)
            hooks.prepareAutoIpAlias();

        if (hooks.bind(socket))
            return;
        if (attempt > 6)
            return;
        if (attempt == 6) {
            // The seventh failure: renew the link-local address, then try at once.
            if (hooks.removeAutoIpAlias)
                hooks.removeAutoIpAlias();
            if (hooks.prepareAutoIpAlias)
                hooks.prepareAutoIpAlias();
        } else if (hooks.sleep) {
            hooks.sleep(1000);
        }
    }
}

void SendDiscoveryRequests(UdpSocket& socket,
                           std::span<const std::uint8_t, kDiscoveryBufferSize> buffer) {
    const std::size_t length = DiscoveryRequestWireLength(buffer);
    for (int i = 0; i < 3; ++i)
        socket.BroadcastOnAllInterfaces(buffer.first(length), kDiscoveryPort);
}

} // namespace seekmark
