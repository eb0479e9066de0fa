/*
 * Binds the camera exchanges to this host. SystemNetwork implements CameraNetwork: each Connect
 * opens a fresh TcpSocket and hands it to a TcpCameraConnection, and each HTTPS GET goes to
 * HttpsGetBody. The one SystemNetwork and TheCameraHttpState() feed CurrentCameraSession. The last
 * two functions pass this host's echo probe (SystemHostNetwork) and TheHostNetState() on to the
 * generic address choice and login check.
 */
#include "camhttp/camera_operations.h"

#include <cstdint>
#include <utility>

#include "platform/https_client.h"
#include "platform/tcp_socket.h"

namespace seekmark {

namespace {

// Owns the socket for the connection's lifetime, so the request and its reply share one TCP
// connection.
class TcpCameraConnection final : public CameraConnection {
public:
    explicit TcpCameraConnection(TcpSocket socket) : socket_(std::move(socket)) {}

    bool SendAll(std::string_view bytes) override {
        // A request is a couple of kilobytes at most and fits the socket's buffer: this bound
        // only matters for a connection that has stopped taking data.
        return socket_.SendAll({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                               kConnectTimeoutMs);
    }
    WaitResult WaitReadable(int timeoutMs) override { return socket_.WaitReadable(timeoutMs); }
    // Passes on whatever TcpSocket::Receive returns; the char buffer is only viewed as unsigned
    // bytes, not copied.
    int Receive(std::span<char> buffer) override {
        return socket_.Receive({reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
    }

private:
    TcpSocket socket_;
};

class SystemNetwork final : public CameraNetwork {
public:
    std::unique_ptr<CameraConnection> Connect(Ipv4 address, std::uint16_t port,
                                              int timeoutMs) override {
        // A new socket for every Connect keeps each request on a connection of its own.
        TcpSocket socket;
        if (!socket.Open() || !socket.Connect(address, port, timeoutMs))
            return nullptr; // the socket closes as it goes
        return std::make_unique<TcpCameraConnection>(std::move(socket));
    }
    std::optional<std::size_t> HttpsGet(const HttpsGetRequest& request,
                                        std::span<char> body) override {
        return HttpsGetBody(request, body);
    }
};

} // namespace

CameraNetwork& SystemCameraNetwork() {
    static SystemNetwork network;
    return network;
}

// The session refers to the list's own record, so the UsePrimaryAddress that CheckCameraLogin
// writes lands there; that record must outlive the session.
std::optional<CameraSession> CurrentCameraSession(CameraList& cameras, CameraHooks hooks) {
    DeviceRecord* device = cameras.SelectedDevice();
    if (!device)
        return std::nullopt;
    return CameraSession{SystemCameraNetwork(), TheCameraHttpState(), *device, std::move(hooks),
                         CameraGetOptions{}};
}

CameraAddressChoice ChooseSystemCameraAddress(const DeviceRecord& device) {
    return ChooseCameraAddress(device, SystemHostNetwork(), TheHostNetState());
}

// Overload resolution sends this to the three-argument CheckCameraLogin in capability_checks.cpp.
int CheckCameraLogin(CameraSession& session) {
    return CheckCameraLogin(session, SystemHostNetwork(), TheHostNetState());
}

} // namespace seekmark
