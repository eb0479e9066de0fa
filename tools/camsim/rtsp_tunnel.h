#pragma once
// RTSP tunnelled over HTTP reaches a camera on its web server's ports: the client opens a GET
// connection that carries the server's replies and a POST connection that carries its requests,
// paired by the x-sessioncookie header. The web server recognises such a connection by its request
// head and passes it, with everything it has read from it, to the RTSP service.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "tools/camsim/cgi_store.h"
#include "tools/camsim/tls_server.h"

namespace seekmark::camsim {

inline constexpr std::string_view kTunnelContentType = "application/x-rtsp-tunnelled";

// Whether the request head (everything before the blank line) opens or feeds an RTSP tunnel: a
// GET or POST with an x-sessioncookie header, or one that accepts or sends tunnelled RTSP.
bool IsRtspTunnelRequest(std::string_view head);

// A web server connection being handed over. The receiver owns the descriptor and the session.
struct TunnelConnection {
    int fd = -1;
    std::unique_ptr<TlsSession> tls; // null for plain HTTP
    std::string received;            // what was read so far (decrypted), the request head included
    std::string from;                // the client's "address:port"
    std::string to;                  // the camera's "address:port" it connected to
    std::size_t camera = 0;
};

// What the web server tells the RTSP service. Called on the event loop's thread.
class RtspTunnelTaker {
public:
    virtual ~RtspTunnelTaker() = default;
    virtual void TakeTunnel(TunnelConnection connection) = 0;
    // After a CGI update, so that streams follow the camera's parameters (profiles switched on
    // or off).
    virtual void ParametersChanged(std::size_t camera, const CgiStore& store) = 0;
};

} // namespace seekmark::camsim
