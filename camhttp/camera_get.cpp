/*
 * Fetches a path from a camera over HTTPS when the device uses it, or over plain HTTP otherwise.
 * On HTTP, CameraGet tries Digest first and, if refused, Basic on a new connection, recording the
 * scheme in session.state.UseDigestAuth. SendCameraUpdate reads that flag to pick its scheme,
 * sends without waiting for a reply, and so relies on an earlier CameraGet having set it. Replies
 * land in a fixed-size ReplyBuffer, filled by ReceiveReply or by the network's HTTPS call.
 */
#include "camhttp/camera_get.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/ipv4.h"
#include "camhttp/digest.h"
#include "camhttp/http_requests.h"

namespace seekmark {

namespace {

// Without a credentials hook, the request goes out with default-constructed credentials.
CameraCredentials ReadCredentials(const CameraHooks& hooks) {
    return hooks.credentials ? hooks.credentials() : CameraCredentials{};
}

void MoveProgress(const CameraHooks& hooks) {
    if (hooks.setProgress)
        hooks.setProgress(kExchangeProgressPosition);
}

// 0.0.0.0 names no camera; Linux would take it for the host itself.
bool Addressable(Ipv4 address) {
    return address != 0;
}

} // namespace

// Copies only what fits and returns that count. For example, with 3 bytes of room, 5 offered bytes
// give 3 taken and 2 dropped.
std::size_t ReplyBuffer::Append(std::string_view bytes) {
    const std::size_t taken = std::min(bytes.size(), Room());
    std::copy_n(bytes.data(), taken, storage_.data() + size_);
    size_ += taken;
    return taken;
}

// Counts bytes a caller already wrote into Free(), clamped so size never passes capacity.
void ReplyBuffer::Commit(std::size_t count) {
    size_ += std::min(count, Room());
}

// Reads until the camera closes the connection and returns kGetDone only if at least one byte
// arrived. A read wait that fails, more than byteLimit bytes in all, or a run past timeLimitMs
// returns kGetNoReply, even with data already stored.
int ReceiveReply(CameraConnection& connection, ReplyBuffer& reply, int waitMs, std::size_t piece,
                 std::size_t byteLimit, int timeLimitMs) {
    using Clock = std::chrono::steady_clock;
    reply.Clear();
    // The piece is clamped to the discard array's size, so reads into it can never overrun.
    piece = std::clamp<std::size_t>(piece, 1, kDigestReceivePiece);
    std::array<char, kDigestReceivePiece> discard{};
    const auto start = Clock::now();
    std::size_t total = 0; // stored and dropped
    for (;;) {
        if (connection.WaitReadable(waitMs) != WaitResult::Ready)
            return kGetNoReply;
        // Once the buffer is full, further bytes go into the discard array, so the connection is
        // still drained to its close. Those bytes still count towards byteLimit.
        const bool full = reply.Room() == 0;
        const std::span<char> target = full ? std::span<char>(discard).first(piece)
                                            : reply.Free().first(std::min(piece, reply.Room()));
        const int n = connection.Receive(target);
        if (n <= 0) {
            // The camera's close ends the reply; so does an error once data has come. A
            // connection that ends before a single byte carried no reply at all.
            return total > 0 ? kGetDone : kGetNoReply;
        }
        // Guards against a count larger than the span that was offered.
        const auto count = std::min(static_cast<std::size_t>(n), target.size());
        if (!full)
            reply.Commit(count);
        total += count;
        // The time limit is checked only after each read, so one read may add up to waitMs beyond
        // it.
        if (total > byteLimit || Clock::now() - start > std::chrono::milliseconds(timeLimitMs))
            return kGetNoReply;
    }
}

// With wait false, success means only that the request was sent, and the reply stays empty. The
// clientNonce option replaces the random nonce.
int DigestGet(CameraConnection& connection, bool wait, ReplyBuffer& reply,
              std::string_view userName, std::string_view password, std::string_view path,
              const CameraGetOptions& options) {
    reply.Clear();
    const auto request =
        BuildDigestRequest(userName, password, path,
                           options.clientNonce ? options.clientNonce() : RandomClientNonce());
    if (!request || !connection.SendAll(*request))
        return kGetNotSent;
    if (!wait)
        return kGetDone;
    return ReceiveReply(connection, reply, options.digestWaitMs, kDigestReceivePiece,
                        options.replyByteLimit, options.replyTimeLimitMs);
}

int BasicGet(CameraConnection& connection, bool wait, ReplyBuffer& reply, std::string_view userName,
             std::string_view password, std::string_view path, const CameraHooks& hooks,
             const CameraGetOptions& options) {
    reply.Clear();
    const auto request = BuildBasicRequest(userName, password, path);
    if (!request || !connection.SendAll(*request))
        return kGetNotSent;
    if (!wait)
        return kGetDone;
    // Gives the caller's event loop a turn before the blocking read starts.
    if (hooks.processEvents)
        hooks.processEvents();
    return ReceiveReply(connection, reply, options.basicWaitMs, kBasicReceivePiece,
                        options.replyByteLimit, options.replyTimeLimitMs);
}

bool HttpsGet(CameraNetwork& network, std::string_view host, std::string_view path,
              std::uint16_t port, std::string_view userName, std::string_view password,
              ReplyBuffer& reply, const CameraGetOptions& options) {
    reply.Clear();
    HttpsGetRequest request;
    request.host = host;
    request.port = port;
    request.path = path;
    request.userName = userName;
    request.password = password;
    request.phaseTimeoutMs = options.httpsPhaseTimeoutMs;
    request.totalTimeoutMs = options.httpsTotalTimeoutMs;
    // The network writes straight into the buffer's free space; no count means failure, and the
    // buffer stays cleared.
    const auto stored = network.HttpsGet(request, reply.Free());
    if (!stored)
        return false;
    reply.Commit(*stored);
    return true;
}

// A nonzero UsePrimaryAddress selects IpAddress; otherwise the automatic address is used.
Ipv4 CameraAddress(const DeviceRecord& device) {
    return device.UsePrimaryAddress != 0 ? device.IpAddress : device.AutoIpAddress;
}

CameraGetOutcome CameraGet(CameraSession& session, std::string_view path, ReplyBuffer& reply,
                           ExchangeProgress progress) {
    const DeviceRecord& device = session.device;
    const CameraGetOptions& options = session.options;
    const Ipv4 address = CameraAddress(device);
    const CameraCredentials credentials = ReadCredentials(session.hooks);

    // HTTPS makes a single request with no scheme fallback and leaves UseDigestAuth untouched.
    // Progress moves whenever onHttps is set, even if the request failed.
    if (UsesHttps(device)) {
        if (!Addressable(address)) {
            reply.Clear();
            return CameraGetOutcome::Failed;
        }
        const bool ok = HttpsGet(session.network, FormatIpv4(address), path, device.HttpsPort,
                                 credentials.userName, credentials.password, reply, options);
        if (progress.onHttps)
            MoveProgress(session.hooks);
        if (!ok)
            return CameraGetOutcome::Failed;
        return IsUnauthorizedReply(reply.Text()) ? CameraGetOutcome::Unauthorized
                                                 : CameraGetOutcome::Ok;
    }

    reply.Clear();
    if (!Addressable(address))
        return CameraGetOutcome::Failed;
    auto connection = session.network.Connect(address, options.httpPort, options.connectTimeoutMs);
    if (!connection)
        return CameraGetOutcome::Failed;
    if (progress.onConnect)
        MoveProgress(session.hooks);

    // Set before trying, so a Digest exchange that fails or is accepted leaves the flag at 1.
    session.state.UseDigestAuth = 1;
    if (DigestGet(*connection, true, reply, credentials.userName, credentials.password, path,
                  options) != kGetDone)
        return CameraGetOutcome::Failed;
    // Any reply not judged unauthorized counts as Ok, whatever its content.
    if (!IsUnauthorizedReply(reply.Text()))
        return CameraGetOutcome::Ok;

    // Refused: Basic on a connection of its own. Digest is known to be refused now, so the scheme
    // to remember is Basic even if this connection cannot be made.
    connection.reset();
    connection = session.network.Connect(address, options.httpPort, options.connectTimeoutMs);
    reply.Clear();
    session.state.UseDigestAuth = 0;
    if (!connection)
        return CameraGetOutcome::Failed;
    if (BasicGet(*connection, true, reply, credentials.userName, credentials.password, path,
                 session.hooks, options) != kGetDone)
        return CameraGetOutcome::Failed;
    return IsUnauthorizedReply(reply.Text()) ? CameraGetOutcome::Unauthorized
                                             : CameraGetOutcome::Ok;
}

// Returns true once the request is sent, or, on HTTPS, once the call stores a reply. The camera's
// answer is never examined, so a refused update is not reported here.
bool SendCameraUpdate(CameraSession& session, std::string_view path) {
    const DeviceRecord& device = session.device;
    const CameraGetOptions& options = session.options;
    const Ipv4 address = CameraAddress(device);
    if (!Addressable(address))
        return false;
    const CameraCredentials credentials = ReadCredentials(session.hooks);

    if (UsesHttps(device)) {
        // The reply is read (the request needs it to complete) and then left unexamined.
        std::array<char, kCapabilityReplySize> storage{};
        ReplyBuffer reply(storage);
        return HttpsGet(session.network, FormatIpv4(address), path, device.HttpsPort,
                        credentials.userName, credentials.password, reply, options);
    }

    auto connection = session.network.Connect(address, options.httpPort, options.connectTimeoutMs);
    if (!connection)
        return false;
    // The one-byte buffer is never filled, because both calls are made with wait false.
    std::array<char, 1> unused{};
    ReplyBuffer noReply(unused);
    const int sent = session.state.UseDigestAuth == 1
                         ? DigestGet(*connection, false, noReply, credentials.userName,
                                     credentials.password, path, options)
                         : BasicGet(*connection, false, noReply, credentials.userName,
                                    credentials.password, path, session.hooks, options);
    return sent == kGetDone;
}

} // namespace seekmark
