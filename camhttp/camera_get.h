#pragma once
// The read exchange with a camera (`CameraGet`), the three GET operations under it and the
// update send. The operations work on the `CameraNetwork` interface (platform/camera_network.h):
// the program binds it to the host's sockets and HTTPS client (camhttp/camera_operations.h),
// tests to fakes.
//
// Every request is one GET on a connection of its own. A reply is the bytes received until the
// camera closes the connection; its status line and headers are never parsed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device_table.h"
#include "platform/camera_network.h"
#include "platform/https_request.h"

namespace seekmark {

// ---------------------------------------------------------------------------------------------
// Waits and limits. The program always uses the defaults; tests shorten the waits or move the
// port where a real wait would only slow them down.

inline constexpr std::uint16_t kCameraHttpPort = 80; // the plain transport's port, always
inline constexpr int kConnectTimeoutMs = 10000;
inline constexpr int kDigestWaitMs = 15000;
inline constexpr int kBasicWaitMs = 5000;
// A camera that keeps sending without ever closing (and never stalls long enough for the waits)
// would hold the exchange forever: its reply is given up after this many bytes in all, or this
// long, and the exchange fails as one whose reply never ended.
inline constexpr std::size_t kReplyByteLimit = std::size_t{1} << 20;
inline constexpr int kReplyTimeLimitMs = 60000;
// The largest single receive of each GET.
inline constexpr std::size_t kDigestReceivePiece = 2048;
inline constexpr std::size_t kBasicReceivePiece = 1024;

struct CameraGetOptions {
    std::uint16_t httpPort = kCameraHttpPort;
    int connectTimeoutMs = kConnectTimeoutMs;
    int digestWaitMs = kDigestWaitMs;
    int basicWaitMs = kBasicWaitMs;
    int httpsPhaseTimeoutMs = kHttpsPhaseTimeoutMs;
    int httpsTotalTimeoutMs = kHttpsTotalTimeoutMs;
    std::size_t replyByteLimit = kReplyByteLimit;
    int replyTimeLimitMs = kReplyTimeLimitMs;
    // The client nonce of each Digest request; empty: RandomClientNonce, a fresh one each time.
    std::function<std::string()> clientNonce;
};

// ---------------------------------------------------------------------------------------------
// The reply buffer: owned by the caller, fixed capacity (1024 bytes for the capability queries,
// kWirelessReplySize for the wireless reads). The reply text is exactly the bytes stored; nothing
// is ever written past the capacity, and no terminator is needed. A reply that fills the buffer
// may have been cut (ReceiveReply drops what does not fit), which readers of lists take into
// account.
//
// The wireless reads (the site survey, the wireless and interface settings) hold every network a
// busy office shows (40 networks take about 8 KiB) with room to spare, and stay well below
// kReplyByteLimit, which still bounds what a camera can make the exchange read. Storage of that
// size lives on the heap: std::vector<char> storage(kWirelessReplySize).

inline constexpr std::size_t kCapabilityReplySize = 1024;
inline constexpr std::size_t kWirelessReplySize = std::size_t{256} * 1024;
static_assert(kWirelessReplySize < kReplyByteLimit);

class ReplyBuffer {
public:
    explicit ReplyBuffer(std::span<char> storage) : storage_(storage) {}

    std::size_t Capacity() const { return storage_.size(); }
    std::size_t Size() const { return size_; }
    std::size_t Room() const { return storage_.size() - size_; }
    std::string_view Text() const { return {storage_.data(), size_}; }

    void Clear() { size_ = 0; }
    // Appends what fits of `bytes`; returns how many were taken.
    std::size_t Append(std::string_view bytes);
    // The unused part, for receiving into directly; Commit(n) then keeps n bytes of it.
    std::span<char> Free() { return storage_.subspan(size_); }
    void Commit(std::size_t count);

private:
    std::span<char> storage_;
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------------------------
// What outlives an exchange, and the window's part in it.

struct CameraHttpState {
    // 1 when the last plain-transport read exchange went out with Digest (or is about to), 0 once
    // it fell back to Basic. The update send uses the scheme it names.
    std::int32_t UseDigestAuth = 1;
};

// The one instance the program's window works with.
inline CameraHttpState& TheCameraHttpState() {
    static CameraHttpState state;
    return state;
}

struct CameraCredentials {
    std::string userName;
    std::string password;
};

// How an exchange reaches the window without depending on it. Each hook may be left empty.
struct CameraHooks {
    // The current texts of the user name and password fields, read anew for every exchange.
    // Empty hook: empty user name and password.
    std::function<CameraCredentials()> credentials;
    // Lets the window process its pending messages once (BasicGet, before it waits).
    std::function<void()> processEvents;
    // Moves the main window's progress bar.
    std::function<void(int position)> setProgress;
};

// The camera an exchange talks to, and everything the exchange works with.
struct CameraSession {
    CameraNetwork& network;
    CameraHttpState& state;
    DeviceRecord& device;
    CameraHooks hooks;
    CameraGetOptions options;
};

// ---------------------------------------------------------------------------------------------
// The GET operations.

// Results of DigestGet and BasicGet.
inline constexpr int kGetDone = 0;     // sent; when waiting, a reply was read up to its end
inline constexpr int kGetNoReply = -1; // no data arrived within the wait (or the reply never
                                       // ended: see kReplyByteLimit), or the connection failed
                                       // before a byte came
inline constexpr int kGetNotSent = -2; // the request was refused (too long, unsafe path or
                                       // user name) or could not be sent

// Receives a reply into `reply` (cleared first): waits up to `waitMs` for data before every
// receive, takes at most `piece` bytes a time, and ends at the camera's close or at an error
// after data. Bytes beyond the buffer's capacity are received and dropped, so that the camera's
// close still ends the exchange. Returns kGetDone or kGetNoReply; the bytes stored stay in
// `reply` either way.
int ReceiveReply(CameraConnection& connection, ReplyBuffer& reply, int waitMs, std::size_t piece,
                 std::size_t byteLimit = kReplyByteLimit, int timeLimitMs = kReplyTimeLimitMs);

// Sends the Digest request (BuildDigestRequest) for `path`; when `wait` is set, reads the reply
// into `reply`, waiting up to options.digestWaitMs before each receive.
int DigestGet(CameraConnection& connection, bool wait, ReplyBuffer& reply,
              std::string_view userName, std::string_view password, std::string_view path,
              const CameraGetOptions& options = {});

// Sends the Basic request (BuildBasicRequest) for `path`; when `wait` is set, lets the window
// process its messages once and reads the reply, waiting up to options.basicWaitMs before each
// receive.
int BasicGet(CameraConnection& connection, bool wait, ReplyBuffer& reply, std::string_view userName,
             std::string_view password, std::string_view path, const CameraHooks& hooks = {},
             const CameraGetOptions& options = {});

// GET over TLS to `host` (dotted decimal) and `port`; the body (headers excluded) goes into
// `reply` (cleared first), cut at its capacity. False when the request failed; a read that
// broke off after the body began keeps its data and counts as success.
bool HttpsGet(CameraNetwork& network, std::string_view host, std::string_view path,
              std::uint16_t port, std::string_view userName, std::string_view password,
              ReplyBuffer& reply, const CameraGetOptions& options = {});

// ---------------------------------------------------------------------------------------------
// The read exchange and the update send.

enum class CameraGetOutcome {
    Failed,       // no connection, no reply in time, a failed HTTPS request, a refused request
    Unauthorized, // the last attempt's reply contains "401 Unauthorized"
    Ok,           // the reply text is in the caller's buffer
};

// The address requests go to: IpAddress when UsePrimaryAddress is set, else AutoIpAddress.
Ipv4 CameraAddress(const DeviceRecord& device);

// The exchange's progress steps; each moves the progress bar to kExchangeProgressPosition.
inline constexpr int kExchangeProgressPosition = 40;
struct ExchangeProgress {
    bool onConnect = false; // once the TCP connection is made
    bool onHttps = false;   // once the HTTPS request has returned
};

// Reads `path` from the session's camera: over HTTPS when the camera is addressed that way,
// otherwise Digest on port 80 and, after a "401 Unauthorized", Basic on a second connection.
CameraGetOutcome CameraGet(CameraSession& session, std::string_view path, ReplyBuffer& reply,
                           ExchangeProgress progress = {});

// Sends an update request for `path` without reading a reply (on the plain transport, with the
// scheme UseDigestAuth names). True when the request went out (over HTTPS: when the request
// succeeded); false when the update was abandoned.
bool SendCameraUpdate(CameraSession& session, std::string_view path);

} // namespace seekmark
