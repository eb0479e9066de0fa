/*
 * Puts LAN settings on the wire: the set packet as a UDP broadcast to kDiscoveryPort, the form
 * post over a TCP connection of its own. It also finds an address where a form post can connect.
 * ReadAnswerLine bounds reading the answer by one overall deadline and by
 * kConfigMngAnswerLineLimit bytes. Each call opens and closes its own socket.
 */
#include "lan/lan_operations.h"

#include <array>
#include <chrono>
#include <vector>

#include "base/fixed_text.h"
#include "camhttp/camera_get.h"
#include "camhttp/camera_operations.h"
#include "discovery/wire.h"
#include "platform/udp_socket.h"

namespace seekmark {

namespace {

// The first line of what `connection` sends, within kConfigMngAnswerWaitMs in all.
std::string ReadAnswerLine(CameraConnection& connection) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole read, so a camera sending in small pieces cannot stretch the
    // wait past kConfigMngAnswerWaitMs.
    const auto end = Clock::now() + std::chrono::milliseconds(kConfigMngAnswerWaitMs);
    std::string line;
    std::array<char, kConfigMngAnswerLineLimit> buffer{};
    while (line.size() < kConfigMngAnswerLineLimit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || connection.WaitReadable(static_cast<int>(left)) != WaitResult::Ready)
            break;
        // Each read asks only for the room left, so the line never exceeds the limit of 256 bytes.
        const int n = connection.Receive(
            std::span<char>(buffer.data(), kConfigMngAnswerLineLimit - line.size()));
        // A closed connection (0) or an error (negative) ends the read with what came so far.
        if (n <= 0)
            break;
        line.append(buffer.data(), static_cast<std::size_t>(n));
        // The LF can arrive in any chunk, so the whole line is searched. Everything from the LF on
        // is dropped.
        if (const auto lf = line.find('\n'); lf != std::string::npos) {
            line.resize(lf);
            break;
        }
    }
    // A trailing CR is dropped even when the line ended at the limit, on close or on timeout.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

void BroadcastLanSetPacket(std::span<const std::uint8_t> packet) {
    UdpSocket socket;
    // A socket that cannot open sends nothing, silently.
    if (!socket.Open())
        return;
    socket.BroadcastOnAllInterfaces(packet, kDiscoveryPort);
    socket.Close();
}

void BroadcastLanSetPacketOn(std::span<const std::uint8_t> packet, std::string_view interfaceName) {
    if (interfaceName.empty()) {
        BroadcastLanSetPacket(packet);
        return;
    }
    // Only the first interface with that name is used. With no match, nothing is sent.
    for (const BroadcastInterface& i : UdpSocket::ListBroadcastInterfaces()) {
        if (i.name != interfaceName)
            continue;
        UdpSocket socket;
        if (!socket.Open())
            return;
        socket.BroadcastOnInterface(i.index, packet, kDiscoveryPort);
        socket.Close();
        return;
    }
}

ConfigMngDelivery SendConfigMngRequest(Ipv4 address, std::string_view request) {
    ConfigMngDelivery delivery;
    auto connection = SystemCameraNetwork().Connect(address, kCameraHttpPort, kConnectTimeoutMs);
    // With no connection or a failed send, `sent` stays false and `answer` stays empty.
    if (!connection || !connection->SendAll(request))
        return delivery;
    delivery.sent = true;
    delivery.answer = ReadAnswerLine(*connection);
    return delivery;
}

std::optional<Ipv4> FormPostAddress(const DeviceRecord& device) {
    // IpAddress is tried first, then AutoIpAddress only for HeaderVersion "02". Zero addresses are
    // skipped, and the first that accepts a connection wins.
    std::vector<Ipv4> candidates{device.IpAddress};
    if (FieldEquals(device.HeaderVersion, "02"))
        candidates.push_back(device.AutoIpAddress);
    for (const Ipv4 address : candidates) {
        if (address == 0)
            continue;
        if (SystemCameraNetwork().Connect(address, kCameraHttpPort, kConnectTimeoutMs))
            return address;
    }
    return std::nullopt;
}

} // namespace seekmark
