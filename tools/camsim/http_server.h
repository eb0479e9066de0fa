#pragma once
// The web server of the simulated cameras: plain HTTP on each camera's http_port (80 unless set)
// and HTTPS on its HTTPS port when it serves HTTPS. One request per connection: the camera reads
// a GET, answers, and closes, unless a fault mode says otherwise. Every request is journalled.
//
// Besides the CGI of cgi_store.h and the site survey of wireless.h, a camera of the "10"
// generation takes the LAN form post "POST /goform/ConfigMng" (lan_settings.h), whose body ends
// with a line end and comes without Content-Length; other cameras answer it 404. A wireless
// update that sets Network.InterfaceSelectMode to "auto" makes the camera join the wireless
// network after its wireless_up_delay_ms (wireless.h).
//
// Single-threaded on the shared event loop, non-blocking sockets, bounded buffers: a request
// longer than kMaxRequest is answered 431, a client that sends nothing is dropped after a while.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/cgi_store.h"
#include "tools/camsim/event_loop.h"
#include "tools/camsim/journal.h"
#include "tools/camsim/lan_settings.h"
#include "tools/camsim/rtsp_tunnel.h"
#include "tools/camsim/tls_server.h"
#include "tools/camsim/wireless.h"

namespace seekmark::camsim {

// What the camera's Digest challenge carries; the clients of this maker never read it and send
// these very values.
inline constexpr std::string_view kHttpRealm = "IPCam";
inline constexpr std::string_view kHttpNonce = "7e3a0f5c92b48d61e7a03c5f9d2b6e8a14";
inline constexpr std::string_view kHttpOpaque = "9a2d7c4e1f6b0835d9e2a7c40f5b1e68";

class HttpServer {
public:
    static constexpr std::size_t kMaxRequest = 16 * 1024;
    static constexpr std::size_t kMaxConnections = 256;

    // Listens at once, so that the caller can announce readiness as soon as construction
    // returns. A port that cannot be bound (taken, or below 1024 without the right) is reported
    // on stderr and left out: discovery goes on without it.
    // The cameras change when a form post or a wireless update says so.
    HttpServer(EventLoop& loop, std::vector<CameraConfig>& cameras, Journal& journal,
               Ipv4 bind_address = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http 80", "https 443": what is being served, for the ready file and the log.
    std::vector<std::string> Describe() const;

    // Where connections that tunnel RTSP go; without one they are answered as any request.
    void SetTunnelTaker(RtspTunnelTaker* taker) { tunnels_ = taker; }
    // Told the camera's index after a form post changed its credentials.
    void SetCredentialsListener(std::function<void(std::size_t)> listener) {
        credentials_changed_ = std::move(listener);
    }

private:
    struct Listener {
        int fd = -1;
        std::uint16_t port = 0;
        bool tls = false;
    };
    enum class Phase { Handshake, Request, Writing, Streaming, Holding, Draining };
    struct Connection {
        std::uint64_t id = 0;
        int fd = -1;
        bool tls = false;
        std::unique_ptr<TlsSession> session;
        std::size_t camera = 0;
        std::string from;
        std::string to;
        Phase phase = Phase::Request;
        std::string in;
        std::string out;
        std::size_t out_offset = 0;
        bool close_after_write = true;
        bool flush_scheduled = false;
        bool body_wait = false;      // a POST body is awaited; its time limit is set
        bool body_timed_out = false; // the body is taken as it is
    };
    struct CameraState {
        CgiStore store;
        unsigned accepted = 0;         // requests whose credentials were accepted
        unsigned wireless_updates = 0; // the latest wireless update wins over a pending one
    };

    void Listen(std::uint16_t port, bool tls, Ipv4 bind_address);
    void OnAccept(const Listener& listener);
    std::size_t PickCamera(const Listener& listener, Ipv4 local) const;
    void OnReadable(std::uint64_t id);
    void ReadRequest(Connection& c);
    void HandleRequest(Connection& c, std::string_view head, std::string_view body);
    // The form post: decodes it, applies it when allowed, and fills in the journal entry;
    // returns the status.
    int HandleConfigMng(std::size_t camera, const std::vector<FormItem>& form,
                        const ConfigMngRequest& request, JsonObject& entry);
    // After an update of wireless parameters: plans the camera's joining of the wireless network.
    void WirelessUpdated(std::size_t camera);
    void WirelessDue(std::size_t camera, unsigned update, const WirelessPlan& plan);
    void Flush(std::uint64_t id);
    void ScheduleFlush(Connection& c);
    void BeginClose(Connection& c);
    void Close(std::uint64_t id, bool reset = false);
    // Reads and drops what the client sends; false once the client has gone.
    bool Discard(Connection& c);
    void CloseLater(std::uint64_t id, Phase phase, std::chrono::milliseconds after);
    Connection* Find(std::uint64_t id);

    EventLoop& loop_;
    std::vector<CameraConfig>& cameras_;
    Journal& journal_;
    std::vector<CameraState> states_;
    std::unique_ptr<TlsContext> tls_;
    std::unique_ptr<TlsContext> tls_expired_;
    std::vector<Listener> listeners_;
    std::map<std::uint64_t, Connection> connections_;
    std::uint64_t next_id_ = 1;
    RtspTunnelTaker* tunnels_ = nullptr;
    std::function<void(std::size_t)> credentials_changed_;
};

} // namespace seekmark::camsim
