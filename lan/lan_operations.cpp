#include "lan/lan_operations.h"

#include "camhttp/camera_get.h"
#include "camhttp/camera_operations.h"
#include "discovery/wire.h"
#include "platform/udp_socket.h"

namespace seekmark {

void BroadcastLanSetPacket(std::span<const std::uint8_t> packet) {
    UdpSocket socket;
    if (!socket.Open())
        return;
    socket.BroadcastOnAllInterfaces(packet, kDiscoveryPort);
    socket.Close();
}

bool SendConfigMngRequest(Ipv4 address, std::string_view request) {
    auto connection = SystemCameraNetwork().Connect(address, kCameraHttpPort, kConnectTimeoutMs);
    return connection && connection->SendAll(request);
}

} // namespace seekmark
