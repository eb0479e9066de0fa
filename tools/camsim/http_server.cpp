/*
 * Serves the simulated cameras' HTTP and HTTPS interfaces on the shared EventLoop, with one
 * listener per distinct port. Each accepted connection is tied to the camera whose address the
 * client reached. Each connection moves through phases (Handshake, Request, then Writing,
 * Streaming, Holding or Draining), and the phase decides what a readable event means. ReadRequest
 * gathers the head and any POST body, hands RTSP tunnel requests to tunnels_, and passes the rest
 * to HandleRequest, which checks credentials, runs the CGI or the configuration form, journals one
 * JSON line and queues the reply for Flush. Every callback looks its connection up by id, because
 * an earlier callback may already have closed it.
 */
#include "tools/camsim/http_server.h"

#include "tools/camsim/text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace seekmark::camsim {

namespace {

using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 30s; // a client that never finishes its request
constexpr auto kDrainTimeout = 2s;    // waiting for the client's close after ours
constexpr auto kHoldTimeout = 600s;   // a connection the camera holds open on purpose
constexpr auto kRetry = 1ms;          // next try of a write the socket could not take
constexpr std::size_t kEndlessChunk = 16 * 1024;
// A POST body that neither says its length nor ends with a line end is taken as it is after this.
constexpr auto kBodyWait = 1s;

// Wall-clock milliseconds since the epoch, used only for the journal's time_ms; the connection
// timers run on the loop's steady clock instead.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Endpoint(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// ---------------------------------------------------------------------------------------------
// Requests.

struct Request {
    std::string method;
    std::string target;
    std::string version;
    std::string authorization; // the header's value, empty when absent
};

// `head` is everything before the blank line.
std::optional<Request> ParseRequest(std::string_view head) {
    // The request line must hold exactly two spaces with text on both sides. For example, "GET /a
    // HTTP/1.1" splits at 3 and 6. A missing space, an empty method or target, or a third space
    // rejects it.
    const auto line_end = head.find("\r\n");
    const auto line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0 ||
        sp2 == sp1 + 1 || line.find(' ', sp2 + 1) != std::string_view::npos)
        return std::nullopt;
    Request request{std::string(line.substr(0, sp1)),
                    std::string(line.substr(sp1 + 1, sp2 - sp1 - 1)),
                    std::string(line.substr(sp2 + 1)),
                    {}};
    // Only HTTP/1.x versions are taken; anything else becomes a 400 in HandleRequest.
    if (!request.version.starts_with("HTTP/1."))
        return std::nullopt;
    // A head with no line end consists of the request line alone and has no headers.
    const std::string_view headers =
        line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
    // A malformed header line, as ForEachHeader reports it, rejects the whole request. Of all the
    // headers, only Authorization is kept.
    const bool well_formed =
        ForEachHeader(headers, [&request](std::string_view name, std::string_view value) {
            if (EqualsIgnoringCase(name, "authorization"))
                request.authorization = value;
        });
    if (!well_formed)
        return std::nullopt;
    return request;
}

// Whether the body of a POST has all come: as long as its Content-Length says, or, without one,
// up to a line end (the form posts the cameras take end with one and give no length).
bool BodyComplete(std::string_view head, std::string_view body) {
    // Every header value is parsed as a number, but the result is kept only for Content-Length,
    // and only when the whole value parses. For example, "12" counts, while "12x" or "abc" leave
    // the length unknown.
    std::optional<std::size_t> length;
    const auto line_end = head.find("\r\n");
    if (line_end != std::string_view::npos) {
        ForEachHeader(head.substr(line_end + 2),
                      [&](std::string_view name, std::string_view value) {
                          std::size_t number = 0;
                          const auto [ptr, ec] =
                              std::from_chars(value.data(), value.data() + value.size(), number);
                          if (EqualsIgnoringCase(name, "content-length") && ec == std::errc() &&
                              ptr == value.data() + value.size())
                              length = number;
                      });
    }
    if (length)
        return body.size() >= *length;
    // Without a usable length, any newline in the body completes it. An empty body is never
    // complete this way, so it waits for kBodyWait or for the client to end its side.
    return body.find('\n') != std::string_view::npos;
}

// ---------------------------------------------------------------------------------------------
// Credentials, checked with OpenSSL's MD5 rather than the program's own, so that a fault in the
// program's digest code cannot hide behind the same fault here.

std::string Md5Hex(std::string_view text) {
    // EVP_MAX_MD_SIZE fits any digest; for MD5, length receives 16 bytes, giving 32 lowercase hex
    // characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

// Digest parameters: key=value or key="value" (with \-escapes), separated by commas.
std::map<std::string, std::string> ParseDigestParameters(std::string_view text) {
    std::map<std::string, std::string> params;
    // Each pass reads one item: it skips separators, takes the key up to '=' or ',', then reads a
    // quoted or bare value. Keys are lowercased and values kept as sent. A key without '=' gets an
    // empty value, and a repeated key keeps its last value.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t'))
            ++i;
        const std::size_t key_start = i;
        while (i < text.size() && text[i] != '=' && text[i] != ',')
            ++i;
        const std::string key = Lower(Trim(text.substr(key_start, i - key_start)));
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && text[i] == ' ')
                ++i;
            // Inside quotes, a backslash makes the next character literal, so a\"b yields a"b. A
            // quote that never closes runs to the end of the text.
            if (i < text.size() && text[i] == '"') {
                ++i;
                while (i < text.size() && text[i] != '"') {
                    if (text[i] == '\\' && i + 1 < text.size())
                        ++i;
                    value += text[i++];
                }
                ++i;
            } else {
                const std::size_t start = i;
                while (i < text.size() && text[i] != ',')
                    ++i;
                value = Trim(text.substr(start, i - start));
            }
        }
        if (!key.empty())
            params[key] = value;
    }
    return params;
}

// The outcome of checking a request's credentials: the scheme offered, the user it named, and
// whether the credentials match the camera's.
struct AuthCheck {
    std::string scheme = "none"; // "Digest", "Basic", "none", or the unknown scheme's name
    std::string user;
    bool verified = false;
};

AuthCheck CheckAuthorization(const CameraConfig& camera, const Request& request) {
    AuthCheck check;
    // With no header, the scheme stays "none", which SchemeAllowed accepts for no camera.
    if (request.authorization.empty())
        return check;
    const std::string_view value = request.authorization;
    const auto space = value.find(' ');
    // The scheme is the text before the first space; a header with no space leaves rest empty.
    const std::string scheme(value.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? "" : Trim(value.substr(space));
    const std::string lower = Lower(scheme);
    // For Basic, the rest is base64 of user:password, split at the first colon, so the password
    // itself may contain colons. Undecodable text or a missing colon leaves the check unverified.
    if (lower == "basic") {
        check.scheme = "Basic";
        const auto decoded = Base64Decode(rest);
        if (!decoded)
            return check;
        const auto colon = decoded->find(':');
        if (colon == std::string::npos)
            return check;
        check.user = decoded->substr(0, colon);
        check.verified = check.user == camera.user && decoded->substr(colon + 1) == camera.password;
        return check;
    }
    // Any other scheme is recorded under the name it was sent with and is never verified.
    if (lower != "digest") {
        check.scheme = scheme;
        return check;
    }
    check.scheme = "Digest";
    auto p = ParseDigestParameters(rest);
    check.user = p["username"];
    // Digest must name this camera's user and echo the fixed realm and nonce, and its uri must
    // equal the request target exactly, query included. Opaque and algorithm are checked only when
    // present.
    if (check.user != camera.user || p["realm"] != kHttpRealm || p["nonce"] != kHttpNonce ||
        p["uri"] != request.target)
        return check;
    if (p.count("opaque") != 0 && p["opaque"] != kHttpOpaque)
        return check;
    if (p.count("algorithm") != 0 && Lower(p["algorithm"]) != "md5")
        return check;
    // HA1 covers user:realm:password and HA2 covers method:uri, each as an MD5 hex string.
    const std::string ha1 = Md5Hex(check.user + ":" + p["realm"] + ":" + camera.password);
    const std::string ha2 = Md5Hex(request.method + ":" + p["uri"]);
    std::string expected;
    // Without qop, the response is MD5(HA1:nonce:HA2). With qop=auth, it also covers nc, cnonce
    // and qop. Any other qop value is not verified.
    if (p.count("qop") == 0) {
        expected = Md5Hex(ha1 + ":" + p["nonce"] + ":" + ha2);
    } else {
        if (p["qop"] != "auth")
            return check;
        expected = Md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" +
                          p["qop"] + ":" + ha2);
    }
    // The comparison is exact against the lowercase hex that Md5Hex produces.
    check.verified = p["response"] == expected;
    return check;
}

// Whether the camera's server takes this scheme on this transport at all.
bool SchemeAllowed(HttpAuth auth, bool tls, std::string_view scheme) {
    // HttpsOnly takes either header scheme, but only over TLS, so a verified plain-HTTP request to
    // such a camera still fails here.
    switch (auth) {
    case HttpAuth::Digest:
        return scheme == "Digest";
    case HttpAuth::Basic:
        return scheme == "Basic";
    case HttpAuth::HttpsOnly:
        return tls && (scheme == "Digest" || scheme == "Basic");
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Replies.

std::string_view Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Every reply states its length and closes the connection; each line in extra_headers must end
// with CRLF.
std::string Reply(int status, std::string_view body, std::string_view extra_headers = {},
                  std::string_view content_type = "text/plain") {
    std::string text =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) + "\r\n";
    text.append(extra_headers);
    text += "Content-Type: " + std::string(content_type) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    text.append(body);
    return text;
}

// The camera names the refusal in the status line and in the body, so that a client that sees
// only the body (HTTPS) still reads "401 Unauthorized".
std::string UnauthorizedReply(HttpAuth auth) {
    // Basic cameras challenge with Basic. Digest and HttpsOnly cameras both challenge with Digest,
    // using the fixed realm, nonce and opaque that CheckAuthorization expects back.
    const std::string challenge =
        auth == HttpAuth::Basic
            ? "WWW-Authenticate: Basic realm=\"" + std::string(kHttpRealm) + "\"\r\n"
            : "WWW-Authenticate: Digest realm=\"" + std::string(kHttpRealm) + "\", nonce=\"" +
                  std::string(kHttpNonce) + "\", qop=\"auth\", opaque=\"" +
                  std::string(kHttpOpaque) + "\", algorithm=MD5\r\n";
    return Reply(401,
                 "<html><head><title>401 Unauthorized</title></head>"
                 "<body><h1>401 Unauthorized</h1></body></html>\r\n",
                 challenge, "text/html");
}

// The body of the Endless fault: the store's parameters as name=value lines, repeated whole until
// the chunk holds at least kEndlessChunk bytes, so it may run up to one line past 16 KiB.
std::string EndlessChunk(const CgiStore& store) {
    std::string line;
    for (const auto& [name, value] : store.Parameters())
        line += name + "=" + value + "\r\n";
    std::string chunk;
    while (chunk.size() < kEndlessChunk)
        chunk += line;
    return chunk;
}

std::string_view FaultName(HttpFault fault) {
    switch (fault) {
    case HttpFault::None:
        return "none";
    case HttpFault::NeverAnswers:
        return "never_answers";
    case HttpFault::KeepsOpen:
        return "keeps_open";
    case HttpFault::Endless:
        return "endless";
    }
    return "none";
}

} // namespace

// ---------------------------------------------------------------------------------------------

HttpServer::HttpServer(EventLoop& loop, std::vector<CameraConfig>& cameras, Journal& journal,
                       Ipv4 bind_address)
    : loop_(loop), cameras_(cameras), journal_(journal) {
    std::set<std::uint16_t> http_ports;
    std::set<std::uint16_t> https_ports;
    bool expired = false;
    bool selfsigned = false;
    for (const auto& camera : cameras_) {
        // One state per camera, in the same order as cameras_, so an index names the same camera
        // in both; both counters start at zero.
        states_.push_back({CgiStore(camera), 0, 0});
        // The sets remove duplicate ports, so cameras sharing a port share one listener, and
        // PickCamera later tells them apart by local address.
        http_ports.insert(camera.http_port);
        if (camera.https_enabled) {
            https_ports.insert(camera.EffectiveHttpsPort());
            (camera.https_cert_expired ? expired : selfsigned) = true;
        }
    }
    // A TLS context is created only when some HTTPS camera needs it: one for cameras with an
    // expired certificate and one for the rest.
    if (selfsigned)
        tls_ = std::make_unique<TlsContext>(false);
    if (expired)
        tls_expired_ = std::make_unique<TlsContext>(true);
    for (const auto port : http_ports)
        Listen(port, false, bind_address);
    for (const auto port : https_ports)
        Listen(port, true, bind_address);
}

HttpServer::~HttpServer() {
    // Close erases each entry it closes, so the loop ends once every connection is gone.
    while (!connections_.empty())
        Close(connections_.begin()->first);
    for (const auto& listener : listeners_) {
        loop_.Unwatch(listener.fd);
        ::close(listener.fd);
    }
}

std::vector<std::string> HttpServer::Describe() const {
    std::vector<std::string> lines;
    for (const auto& listener : listeners_)
        lines.push_back(std::string(listener.tls ? "https " : "http ") +
                        std::to_string(listener.port));
    return lines;
}

void HttpServer::Listen(std::uint16_t port, bool tls, Ipv4 bind_address) {
    const char* what = tls ? "HTTPS" : "HTTP";
    // A port whose socket cannot be created, bound or listened on is reported and skipped; the
    // other ports are still served.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "camsim: %s socket: %s\n", what, std::strerror(errno));
        return;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Cameras of a burst hold addresses the namespace does not have (see the discovery server).
    ::setsockopt(fd, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(bind_address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        std::fprintf(stderr, "camsim: %s on %s not served: %s\n", what, Endpoint(address).c_str(),
                     std::strerror(errno));
        ::close(fd);
        return;
    }
    // The handler captures a copy of the listener, because listeners_ may reallocate as more ports
    // are added.
    listeners_.push_back({fd, port, tls});
    const Listener listener = listeners_.back();
    loop_.Watch(fd, [this, listener] { OnAccept(listener); });
}

// Picks, among the cameras serving this listener's port and transport, the one whose ip or
// non-zero autoip equals the local address the client reached. Failing that, it picks the first
// camera serving the port, and camera 0 if none does.
std::size_t HttpServer::PickCamera(const Listener& listener, Ipv4 local) const {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const auto& camera = cameras_[i];
        const bool serves =
            listener.tls ? camera.https_enabled && camera.EffectiveHttpsPort() == listener.port
                         : camera.http_port == listener.port;
        if (!serves)
            continue;
        if (camera.ip == local || (camera.autoip != 0 && camera.autoip == local))
            return i;
        if (!first)
            first = i;
    }
    return first.value_or(0);
}

void HttpServer::OnAccept(const Listener& listener) {
    // Accepts until the queue is empty, so one readable event takes every waiting connection.
    // EAGAIN and similar errors end the call silently.
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(listener.fd, reinterpret_cast<sockaddr*>(&from), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                std::fprintf(stderr, "camsim: accept: %s\n", std::strerror(errno));
            return;
        }
        // At kMaxConnections, each new connection is closed at once and accepting goes on.
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        sockaddr_in local{};
        length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);

        Connection c;
        c.id = next_id_++;
        c.fd = fd;
        c.tls = listener.tls;
        c.camera = PickCamera(listener, ntohl(local.sin_addr.s_addr));
        c.from = Endpoint(from);
        c.to = Endpoint(local);
        if (c.tls) {
            // With no context of the needed kind, the connection is closed.
            const TlsContext* context =
                cameras_[c.camera].https_cert_expired ? tls_expired_.get() : tls_.get();
            if (context == nullptr) {
                ::close(fd);
                continue;
            }
            try {
                c.session = std::make_unique<TlsSession>(*context, fd);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "camsim: %s\n", e.what());
                ::close(fd);
                continue;
            }
            c.phase = Phase::Handshake;
        }
        const auto id = c.id;
        connections_.emplace(id, std::move(c));
        loop_.Watch(fd, [this, id] { OnReadable(id); });
        // A TLS connection gets two deadlines, one for the handshake and one for the request, both
        // counted from accept. Each closes the connection only if it is still in that phase when
        // the deadline fires.
        CloseLater(id, listener.tls ? Phase::Handshake : Phase::Request, kRequestTimeout);
        if (listener.tls)
            CloseLater(id, Phase::Request, kRequestTimeout);
    }
}

HttpServer::Connection* HttpServer::Find(std::uint64_t id) {
    const auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : &it->second;
}

// The timer closes the connection only if it still exists and is still in the given phase, so
// moving to another phase disarms it without any cancel.
void HttpServer::CloseLater(std::uint64_t id, Phase phase, std::chrono::milliseconds after) {
    loop_.After(after, [this, id, phase] {
        if (auto* c = Find(id); c != nullptr && c->phase == phase)
            Close(id);
    });
}

void HttpServer::OnReadable(std::uint64_t id) {
    Connection* c = Find(id);
    if (c == nullptr)
        return;
    switch (c->phase) {
    case Phase::Handshake: {
        // Nothing watches for writability, so a handshake that wants to write is simply retried
        // after kRetry.
        const TlsStatus status = c->session->Handshake();
        if (status == TlsStatus::WantRead)
            return;
        if (status == TlsStatus::WantWrite) {
            loop_.After(kRetry, [this, id] { OnReadable(id); });
            return;
        }
        if (status != TlsStatus::Ok) {
            Close(id);
            return;
        }
        // The request is read at once, so bytes already received with the handshake are not left
        // waiting for another readable event.
        c->phase = Phase::Request;
        ReadRequest(*c);
        return;
    }
    case Phase::Request:
        ReadRequest(*c);
        return;
    case Phase::Writing:
    case Phase::Streaming:
    case Phase::Holding:
    case Phase::Draining:
        // In the later phases, incoming data is read and thrown away; end of stream or an error
        // closes the connection.
        if (!Discard(*c))
            Close(id);
        return;
    }
}

bool HttpServer::Discard(Connection& c) {
    char buffer[4096];
    for (;;) {
        // While TLS is live, data passes through the session. Once draining, after the TLS
        // shutdown, raw bytes are read straight from the socket.
        if (c.session && c.phase != Phase::Draining) {
            std::string dropped;
            const TlsStatus status = c.session->Read(dropped, sizeof buffer);
            if (status == TlsStatus::Ok)
                continue;
            return status == TlsStatus::WantRead || status == TlsStatus::WantWrite;
        }
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            continue;
        // true means the socket is only empty and stays open; 0 from the client's close, or any
        // other error, gives false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        return false;
    }
}

void HttpServer::ReadRequest(Connection& c) {
    const std::uint64_t id = c.id;
    bool ended = false;
    if (c.session) {
        // Asks for at most one byte beyond kMaxRequest, enough to tell an oversized request from
        // one that just fits.
        const TlsStatus status = c.session->Read(c.in, kMaxRequest + 1);
        ended = status == TlsStatus::Closed || status == TlsStatus::Failed;
    } else {
        char buffer[4096];
        // Plain reads continue until the socket is empty or the buffer exceeds kMaxRequest. ended
        // is set on the client's close or on an error other than EAGAIN.
        while (c.in.size() <= kMaxRequest) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    const auto end = c.in.find("\r\n\r\n");
    // A head whose blank line starts past kMaxRequest counts as too long even though it has ended.
    if (end != std::string::npos && end <= kMaxRequest) {
        const std::string head = c.in.substr(0, end);
        // A tunnel leaves the web server with everything read so far, unless the web server is
        // one that misbehaves or refuses plain HTTP altogether.
        const CameraConfig& camera = cameras_[c.camera];
        // The tunnel takes the descriptor, TLS session, buffered bytes and camera index. The
        // connection leaves this server without its socket being closed, and c must not be used
        // after the erase.
        if (tunnels_ != nullptr && camera.http_fault == HttpFault::None &&
            (c.tls || camera.auth != HttpAuth::HttpsOnly) && IsRtspTunnelRequest(head)) {
            TunnelConnection tunnel{c.fd,    std::move(c.session), std::move(c.in), c.from, c.to,
                                    c.camera};
            loop_.Unwatch(c.fd);
            connections_.erase(id);
            tunnels_->TakeTunnel(std::move(tunnel));
            return;
        }
        const std::string_view body = std::string_view(c.in).substr(end + 4);
        // A POST's body may follow in later pieces: it is awaited until it is complete, the
        // client ends its side, or a short while has passed.
        if (head.starts_with("POST ") && !ended && !c.body_timed_out &&
            c.in.size() <= kMaxRequest && !BodyComplete(head, body)) {
            // Only one wait timer is set per connection. When it fires, body_timed_out forces the
            // request through with whatever body has come so far.
            if (!c.body_wait) {
                c.body_wait = true;
                loop_.After(kBodyWait, [this, id] {
                    if (auto* again = Find(id);
                        again != nullptr && again->phase == Phase::Request) {
                        again->body_timed_out = true;
                        ReadRequest(*again);
                    }
                });
            }
            return;
        }
        // The body handed on is cut to at most kMaxRequest bytes.
        HandleRequest(c, head, body.substr(0, kMaxRequest));
        return;
    }
    // No blank line yet and more than kMaxRequest bytes: the request is journaled and answered
    // with 431, then the connection closes after the write.
    if (c.in.size() > kMaxRequest) {
        JsonObject entry;
        entry.Add("kind", c.tls ? "https" : "http")
            .AddInt("time_ms", NowMs())
            .Add("from", c.from)
            .Add("to", c.to)
            .AddInt("camera", static_cast<std::int64_t>(c.camera))
            .AddInt("status", 431)
            .AddInt("length", static_cast<std::int64_t>(c.in.size()));
        journal_.Write(entry);
        c.out = Reply(431, "Error: request too long\r\n");
        c.phase = Phase::Writing;
        c.close_after_write = true;
        Flush(id);
        return;
    }
    // Otherwise an unfinished head waits for more data, unless the client has already ended its
    // side.
    if (ended)
        Close(id);
}

void HttpServer::HandleRequest(Connection& c, std::string_view head, std::string_view body) {
    const CameraConfig& camera = cameras_[c.camera];
    CameraState& state = states_[c.camera];
    const std::uint64_t id = c.id;

    JsonObject entry;
    entry.Add("kind", c.tls ? "https" : "http")
        .AddInt("time_ms", NowMs())
        .Add("from", c.from)
        .Add("to", c.to)
        .AddInt("camera", static_cast<std::int64_t>(c.camera));

    // An unparsable head is journaled with an empty path and answered with 400.
    const auto request = ParseRequest(head);
    if (!request) {
        entry.Add("path", "")
            .Add("scheme", "none")
            .AddBool("verified", false)
            .AddInt("status", 400);
        journal_.Write(entry);
        c.out = Reply(400, "Error: bad request\r\n");
        c.phase = Phase::Writing;
        Flush(id);
        return;
    }
    // The form post carries its credentials in its body, not in a header.
    const std::string_view path =
        std::string_view(request->target).substr(0, request->target.find('?'));
    // The path ignores any query string. Only a POST to kConfigMngPath is the form, and its user
    // and verification come from ReadConfigMng instead of a header.
    const bool form_post = request->method == "POST" && path == kConfigMngPath;
    std::vector<FormItem> form;
    ConfigMngRequest config;
    AuthCheck auth;
    if (form_post) {
        form = DecodeForm(body);
        config = ReadConfigMng(camera, form);
        auth.scheme = "form";
        auth.user = config.user;
        auth.verified = config.verified;
    } else {
        auth = CheckAuthorization(camera, *request);
    }
    entry.Add("method", request->method)
        .Add("path", request->target)
        .Add("scheme", auth.scheme)
        .Add("user", auth.user)
        .AddBool("verified", auth.verified);

    // An HTTPS-only camera does not serve plain HTTP at all: the connection is reset.
    if (!c.tls && camera.auth == HttpAuth::HttpsOnly) {
        entry.AddBool("refused", true);
        journal_.Write(entry);
        Close(id, true);
        return;
    }

    int status = 0;
    CgiResult cgi;
    std::string reply;
    bool wireless_update = false;
    if (form_post) {
        status = HandleConfigMng(c.camera, form, config, entry);
        reply = status == 200
                    ? Reply(200, "<html><body>Setting OK</body></html>\r\n", {}, "text/html")
                    : Reply(status, "Error: " + std::string(Reason(status)) + "\r\n");
    } else if (request->method != "GET") {
        status = 405;
        reply = Reply(405, "Error: only GET\r\n");
    } else {
        // reject_after, when set, caps how many requests this camera accepts in total. For
        // example, with 3, the fourth verified GET gets 401 and is marked rejected_after_limit.
        const bool limit_reached = camera.reject_after && state.accepted >= *camera.reject_after;
        const bool accepted =
            SchemeAllowed(camera.auth, c.tls, auth.scheme) && auth.verified && !limit_reached;
        if (!accepted) {
            status = 401;
            reply = UnauthorizedReply(camera.auth);
            if (limit_reached && auth.verified)
                entry.AddBool("rejected_after_limit", true);
        } else {
            // Counted before the CGI runs, so every accepted request counts toward reject_after
            // whatever status the CGI returns.
            ++state.accepted;
            cgi = RunCgi(camera, state.store, request->target);
            status = cgi.status;
            reply = Reply(cgi.status, cgi.body);
            if (!cgi.action.empty())
                entry.Add("action", cgi.action);
            if (cgi.action == "list")
                entry.Add("group", cgi.group);
            // A successful update with changed values passes the updated store to tunnels_.
            if (cgi.action == "update" && !cgi.updated.empty() && tunnels_ != nullptr)
                tunnels_->ParametersChanged(c.camera, state.store);
            // wireless_update becomes true if any updated name is a wireless parameter; it is
            // acted on only after this request's journal line.
            for (const auto& [name, value] : cgi.updated)
                wireless_update = wireless_update || IsWirelessParameter(name);
            if (cgi.action == "update") {
                JsonObject updated;
                for (const auto& [name, value] : cgi.updated)
                    updated.Add(name, value);
                entry.AddRaw("updated", updated.Text());
                std::string unknown = "[";
                for (std::size_t i = 0; i < cgi.unknown.size(); ++i)
                    unknown += (i ? "," : "") + JsonString(cgi.unknown[i]);
                entry.AddRaw("unknown", unknown + "]");
                // In order, with repeated names: "updated" keeps only the last value of each.
                std::string items = "[";
                for (std::size_t i = 0; i < cgi.items.size(); ++i) {
                    JsonObject item;
                    item.Add("name", cgi.items[i].name)
                        .Add("raw", cgi.items[i].raw)
                        .Add("value", cgi.items[i].value)
                        .AddBool("known", cgi.items[i].known);
                    items += (i ? "," : "") + item.Text();
                }
                entry.AddRaw("items", items + "]");
            }
            if (cgi.action == "get_ap_info") {
                entry.AddInt("networks", static_cast<std::int64_t>(camera.survey.size()))
                    .AddInt("survey_lines", camera.survey_lines);
            }
        }
    }
    if (camera.http_fault != HttpFault::None)
        entry.Add("fault", FaultName(camera.http_fault));

    switch (camera.http_fault) {
    // NeverAnswers journals status 0 and sends nothing. The connection is held until kHoldTimeout
    // or until the client closes, which Discard notices.
    case HttpFault::NeverAnswers:
        entry.AddInt("status", 0);
        journal_.Write(entry);
        if (wireless_update)
            WirelessUpdated(c.camera);
        c.phase = Phase::Holding;
        CloseLater(id, Phase::Holding, kHoldTimeout);
        return;
    case HttpFault::Endless:
        entry.AddInt("status", 200);
        journal_.Write(entry);
        if (wireless_update)
            WirelessUpdated(c.camera);
        // The reply has no Content-Length, so its body can end only with the connection.
        c.out = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
                EndlessChunk(state.store);
        c.phase = Phase::Streaming;
        // A client that stops reading without closing is let go in the end.
        CloseLater(id, Phase::Streaming, kHoldTimeout);
        Flush(id);
        return;
    case HttpFault::KeepsOpen:
        // KeepsOpen sends the normal reply, but Flush then holds the connection instead of
        // starting to close it.
        c.close_after_write = false;
        break;
    case HttpFault::None:
        break;
    }
    entry.AddInt("status", status);
    journal_.Write(entry);
    // After the update's own line, so that the journal tells what came first.
    if (wireless_update)
        WirelessUpdated(c.camera);
    c.out = std::move(reply);
    c.phase = Phase::Writing;
    Flush(id);
}

// Decides the form post's status. It returns 404 unless info_version is "10", then any configured
// config_mng_status, then 400 for a refused request with valid credentials or 401 without.
// Otherwise it applies the LAN change and returns 200.
int HttpServer::HandleConfigMng(std::size_t index, const std::vector<FormItem>& form,
                                const ConfigMngRequest& request, JsonObject& entry) {
    CameraConfig& camera = cameras_[index];
    entry.Add("action", "config_mng").AddRaw("form", FormItemsJson(form));
    if (camera.info_version != "10") {
        entry.Add("result", "refused").Add("reason", "only the \"10\" firmware takes this form");
        return 404;
    }
    if (camera.config_mng_status) {
        entry.Add("result", "refused").Add("reason", "config_mng_status");
        return *camera.config_mng_status;
    }
    if (!request.refusal.empty()) {
        entry.Add("result", "refused").Add("reason", request.refusal);
        return request.verified ? 400 : 401;
    }
    // ApplyLanChange changes the camera's own configuration; the journal records how its address
    // moved.
    const AddressMove move = ApplyLanChange(camera, request.change);
    entry.Add("result", "accepted")
        .Add("reason", "")
        .AddInt("ip_type", request.ip_type)
        .AddBool("dhcp", camera.dhcp)
        .AddBool("credentials_changed", request.change.password.has_value())
        .AddRaw("address", move.Json());
    // credentials_changed_ is an optional callback, called only when the change carries a
    // password.
    if (request.change.password && credentials_changed_)
        credentials_changed_(index);
    return 200;
}

void HttpServer::WirelessUpdated(std::size_t index) {
    const CameraConfig& camera = cameras_[index];
    CameraState& state = states_[index];
    // Each update bumps wireless_updates, and its timer keeps that number. After several quick
    // updates, only the last comes up; earlier timers find a newer number and log "superseded".
    const unsigned update = ++state.wireless_updates;
    const WirelessPlan plan = PlanWireless(camera, state.store);
    JsonObject entry;
    entry.Add("kind", "wireless")
        .AddInt("time_ms", NowMs())
        .AddInt("camera", static_cast<std::int64_t>(index));
    if (!plan.refusal.empty()) {
        entry.Add("event", "refused").Add("reason", plan.refusal);
        journal_.Write(entry);
        return;
    }
    // With DHCP, the address fields are journaled empty.
    entry.Add("event", "scheduled")
        .AddInt("delay_ms", camera.wireless_up_delay_ms)
        .Add("essid", plan.essid)
        .Add("bssid", plan.bssid)
        .Add("boot_proto", plan.boot_proto)
        .Add("ip", plan.dhcp ? "" : FormatIpv4(plan.ip))
        .Add("mask", plan.dhcp ? "" : FormatIpv4(plan.mask))
        .Add("gateway", plan.dhcp ? "" : FormatIpv4(plan.gateway))
        .Add("mac", FormatMac(camera.EffectiveWirelessMac()))
        .AddBool("never_up", camera.wireless_never_up);
    journal_.Write(entry);
    // plan is captured by value, so the settings joined later are those planned now, even if the
    // store changes meanwhile.
    loop_.After(std::chrono::milliseconds(camera.wireless_up_delay_ms),
                [this, index, update, plan] { WirelessDue(index, update, plan); });
}

void HttpServer::WirelessDue(std::size_t index, unsigned update, const WirelessPlan& plan) {
    CameraConfig& camera = cameras_[index];
    JsonObject entry;
    entry.Add("kind", "wireless")
        .AddInt("time_ms", NowMs())
        .AddInt("camera", static_cast<std::int64_t>(index));
    // A newer update has been scheduled since this one, so this plan is dropped.
    if (update != states_[index].wireless_updates) {
        entry.Add("event", "superseded");
        journal_.Write(entry);
        return;
    }
    if (camera.wireless_never_up) {
        entry.Add("event", "never_up").Add("reason", "wireless_never_up is set");
        journal_.Write(entry);
        return;
    }
    // JoinWireless changes the camera's address; the journal reports the values after the move.
    const AddressMove move = JoinWireless(camera, plan);
    entry.Add("event", "up")
        .Add("mac", FormatMac(camera.AnnouncedMac()))
        .AddInt("network_type", camera.AnnouncedNetworkType())
        .Add("ip", FormatIpv4(camera.ip))
        .Add("mask", FormatIpv4(camera.mask))
        .Add("gateway", FormatIpv4(camera.gateway))
        .AddBool("dhcp", camera.dhcp)
        .AddRaw("address", move.Json());
    journal_.Write(entry);
}

void HttpServer::ScheduleFlush(Connection& c) {
    // At most one retry is pending per connection; flush_scheduled is cleared when it fires,
    // before the next Flush.
    if (c.flush_scheduled)
        return;
    c.flush_scheduled = true;
    const auto id = c.id;
    loop_.After(kRetry, [this, id] {
        if (auto* again = Find(id)) {
            again->flush_scheduled = false;
            Flush(id);
        }
    });
}

void HttpServer::Flush(std::uint64_t id) {
    Connection* c = Find(id);
    if (c == nullptr)
        return;
    // Writes from out_offset until all is sent or the socket blocks. A partial write advances the
    // offset and loops, while a block keeps the offset and retries after kRetry.
    while (c->out_offset < c->out.size()) {
        const std::string_view pending = std::string_view(c->out).substr(c->out_offset);
        std::size_t written = 0;
        bool blocked = false;
        if (c->session) {
            const TlsStatus status = c->session->Write(pending, written);
            if (status == TlsStatus::WantWrite || status == TlsStatus::WantRead)
                blocked = true;
            else if (status != TlsStatus::Ok) {
                Close(id);
                return;
            }
        } else {
            const ssize_t n =
                ::send(c->fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                written = static_cast<std::size_t>(n);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                blocked = true;
            } else {
                Close(id);
                return;
            }
        }
        c->out_offset += written;
        if (blocked) {
            ScheduleFlush(*c);
            return;
        }
    }
    // The whole buffer has been sent, and what follows depends on the phase.
    c->out.clear();
    c->out_offset = 0;
    switch (c->phase) {
    case Phase::Streaming:
        // The body never ends: the next piece, after the loop has had a turn.
        c->out = EndlessChunk(states_[c->camera].store);
        ScheduleFlush(*c);
        return;
    case Phase::Writing:
        if (c->close_after_write) {
            BeginClose(*c);
        } else {
            c->phase = Phase::Holding;
            CloseLater(id, Phase::Holding, kHoldTimeout);
        }
        return;
    // Holding and Draining have nothing more to send.
    default:
        return;
    }
}

void HttpServer::BeginClose(Connection& c) {
    // Our side ends first; the client's close follows once it has read everything. Closing the
    // socket outright with unread data from the client would reset the connection and could
    // destroy the reply before the client has read it.
    if (c.session)
        c.session->Shutdown();
    ::shutdown(c.fd, SHUT_WR);
    // The client's close then ends the connection through Discard; kDrainTimeout bounds the wait.
    c.phase = Phase::Draining;
    CloseLater(c.id, Phase::Draining, kDrainTimeout);
}

void HttpServer::Close(std::uint64_t id, bool reset) {
    const auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    Connection& c = it->second;
    // The descriptor is unwatched and the TLS session freed before the socket closes, and the
    // entry is erased last. Any Connection reference is invalid afterwards.
    loop_.Unwatch(c.fd);
    c.session.reset();
    // A zero linger makes close send a reset instead of an orderly end, as the HTTPS-only refusal
    // asks.
    if (reset) {
        const linger abort_now{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
    }
    ::close(c.fd);
    connections_.erase(it);
}

} // namespace seekmark::camsim
