#pragma once
// The network as the camera exchanges use it: TCP connections and HTTPS GETs. An interface, so
// that the exchanges stay pure logic; camhttp/camera_operations.cpp binds it to this host's
// sockets and internet client, tests to fakes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/https_request.h"
#include "platform/wait_result.h"

namespace seekmark {

// One TCP connection to a camera; closed when destroyed.
class CameraConnection {
public:
    virtual ~CameraConnection() = default;
    // Sends every byte; false when the connection failed before all were sent.
    virtual bool SendAll(std::string_view bytes) = 0;
    virtual WaitResult WaitReadable(int timeoutMs) = 0;
    // At most `buffer.size()` bytes (never called with an empty buffer): the count received, 0
    // when the camera closed the connection, negative on an error.
    virtual int Receive(std::span<char> buffer) = 0;
};

class CameraNetwork {
public:
    virtual ~CameraNetwork() = default;
    // A connection to `address` (network byte order) and `port`, or nothing when none was made
    // within `timeoutMs`.
    virtual std::unique_ptr<CameraConnection> Connect(std::uint32_t address, std::uint16_t port,
                                                      int timeoutMs) = 0;
    // See HttpsGetBody (platform/https_client.h).
    virtual std::optional<std::size_t> HttpsGet(const HttpsGetRequest& request,
                                                std::span<char> body) = 0;
};

} // namespace seekmark
