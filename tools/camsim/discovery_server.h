#pragma once
// The discovery service of the simulated cameras: answers requests on UDP 4416, and takes the LAN
// set command that arrives on the same port (lan_settings.h).

#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <span>
#include <string>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/event_loop.h"
#include "tools/camsim/journal.h"

namespace seekmark::camsim {

class DiscoveryServer {
public:
    // Binds `bind_address`:`port` at once (throws std::runtime_error when it cannot), so that the
    // caller can announce readiness as soon as construction returns. The cameras are read at each
    // request, so changes made by other services show in the next answer; a LAN set command
    // changes them here.
    DiscoveryServer(EventLoop& loop, std::vector<CameraConfig>& cameras, Journal& journal,
                    std::uint16_t port, Ipv4 bind_address = 0);
    ~DiscoveryServer();
    DiscoveryServer(const DiscoveryServer&) = delete;
    DiscoveryServer& operator=(const DiscoveryServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // Told the camera's index after a LAN set command changed its credentials, so that the
    // camera's other services follow.
    void SetCredentialsListener(std::function<void(std::size_t)> listener) {
        credentials_changed_ = std::move(listener);
    }

private:
    struct Received {
        std::span<const std::uint8_t> bytes;
        sockaddr_in from{};
        in_addr destination{}; // the address the datagram was sent to (broadcast or ours)
        int ifindex = 0;       // the interface it came in on
    };

    void OnReadable();
    void HandleDatagram(const Received& received);
    // The LAN set command: acts on the camera with the target MAC when the credentials are right.
    void HandleLanSet(const Received& received, JsonObject& entry);
    // Sends out of `ifindex` (0: as routed) from `source` where possible (0: as the kernel
    // chooses). Returns an empty string on success, the error otherwise.
    std::string Send(std::span<const std::uint8_t> bytes, const sockaddr_in& to, int ifindex,
                     Ipv4 source);

    EventLoop& loop_;
    std::vector<CameraConfig>& cameras_;
    Journal& journal_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::function<void(std::size_t)> credentials_changed_;
};

} // namespace seekmark::camsim
