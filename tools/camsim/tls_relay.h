#pragma once
// Carries a connection whose TLS the simulator terminates to a plain socket and back, so that a
// service that speaks only plain text (the RTSP server behind the HTTPS tunnel) can serve it.
// Runs on the shared event loop; each direction buffers at most kMaxBuffered bytes and stops
// reading its source while full.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/camsim/event_loop.h"
#include "tools/camsim/tls_server.h"

namespace seekmark::camsim {

class TlsRelay {
public:
    static constexpr std::size_t kMaxBuffered = 512 * 1024;

    // Owns both descriptors and the session from now on. `to_inner` is sent to the plain side
    // first (what was already read from the client). `on_end` runs, from a later turn of the
    // loop, once either side has ended; the owner may then destroy the relay.
    TlsRelay(EventLoop& loop, int client_fd, std::unique_ptr<TlsSession> session, int inner_fd,
             std::string to_inner, std::function<void()> on_end);
    ~TlsRelay();
    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

private:
    enum Step { kReadClient, kReadInner, kFlushInner, kFlushClient, kSteps };

    void ReadClient();
    void ReadInner();
    void FlushInner();
    void FlushClient();
    void Run(Step step);
    // Runs `step` on a later turn of the loop; at most one such turn is pending per step.
    void Later(Step step);
    void Pause(int fd, bool& paused);
    void Resume(int fd, bool& paused, Step read);
    void End();

    EventLoop& loop_;
    int client_fd_;
    std::unique_ptr<TlsSession> session_;
    int inner_fd_;
    std::string to_inner_;
    std::string to_client_;
    bool client_paused_ = false;
    bool inner_paused_ = false;
    bool inner_ended_ = false; // the plain side closed: send what is left, then end
    bool ended_ = false;
    bool scheduled_[kSteps] = {};
    std::function<void()> on_end_;
    // Timers may outlive the relay; they hold this and do nothing once it has gone.
    std::shared_ptr<TlsRelay*> alive_;
};

} // namespace seekmark::camsim
