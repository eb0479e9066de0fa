#include "tests/liveview/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <utility>

namespace vidro::test {

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// non-blocking so Run can accept until EAGAIN. On any failure the socket is closed before
// throwing.
int ListenOnLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Each spelling starts with CRLF, so only a header line matches, never the request line. Leading
// spaces are skipped and the value runs to the next CRLF; with no CRLF after it, end is npos and
// substr takes the rest. For example, "...\r\nCSeq: 7\r\n\r\n" gives "7". With no CSeq header the
// answer carries "0".
std::string CSeqOf(const std::string& head) {
    for (const char* name : {"\r\nCSeq:", "\r\nCseq:", "\r\ncseq:"}) {
        const size_t at = head.find(name);
        if (at == std::string::npos)
            continue;
        size_t begin = at + std::char_traits<char>::length(name);
        while (begin < head.size() && head[begin] == ' ')
            ++begin;
        const size_t end = head.find("\r\n", begin);
        return head.substr(begin, end - begin);
    }
    return "0";
}

} // namespace

// The method and address of a request line ("DESCRIBE rtsp://... RTSP/1.0").
std::pair<std::string, std::string> RequestLine(const std::string& head) {
    const std::string line = head.substr(0, head.find("\r\n"));
    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return {line, {}};
    const size_t second = line.find(' ', space + 1);
    return {line.substr(0, space), line.substr(space + 1, second - space - 1)};
}

LoopbackServer::LoopbackServer(Behaviour behaviour, std::string text)
    : behaviour_(behaviour), text_(std::move(text)) {
    // Both descriptors must exist before the thread starts, because Run polls them from its first
    // pass.
    listenFd_ = ListenOnLoopback(&port_);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
    const uint64_t one = 1;
    // Any nonzero eventfd count makes poll report fds[0] readable, and Run leaves its loop.
    // Joining before the closes keeps the thread from polling a closed descriptor.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    close(listenFd_);
}

int LoopbackServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int LoopbackServer::ClosedByPeer() const {
    std::lock_guard lock(mutex_);
    return closedByPeer_;
}

std::vector<std::string> LoopbackServer::RequestHeads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

std::vector<std::string> LoopbackServer::FirstBytes() const {
    std::lock_guard lock(mutex_);
    return firstBytes_;
}

bool LoopbackServer::WaitForConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Returns whether the count was reached within the limit; Run notifies under the same mutex
    // after every change.
    return changed_.wait_for(lock, limit, [&] { return connections_ >= count; });
}

bool LoopbackServer::WaitForRequests(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return int(heads_.size()) >= count; });
}

bool LoopbackServer::WaitForClosedByPeer(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closedByPeer_ >= count; });
}

void LoopbackServer::Send(int fd, const std::string& bytes) {
    // Loopback buffers take these few bytes at once; a short write only loses test traffic.
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Runs on the server thread with mutex_ held, called from Run's read step. Shutting down the write
// side after an HTTP or garbage answer gives the client end-of-file while its requests are still
// read.
void LoopbackServer::Answer(Connection& c, const std::string& head) {
    switch (behaviour_) {
    case Behaviour::Garbage:
        // The explicit length of 16 covers exactly the bytes of the literal, including the 0xff
        // byte.
        Send(c.fd, std::string("\x01\x02 garbage \xff\r\n\r\n", 16));
        shutdown(c.fd, SHUT_WR);
        break;
    case Behaviour::RtspUnauthorized:
        Send(c.fd, "RTSP/1.0 401 Unauthorized\r\nCSeq: " + CSeqOf(head) +
                       "\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 0\r\n\r\n");
        break;
    case Behaviour::RtspNotFound:
        Send(c.fd,
             "RTSP/1.0 404 Not Found\r\nCSeq: " + CSeqOf(head) + "\r\nContent-Length: 0\r\n\r\n");
        break;
    case Behaviour::HttpNotFound:
        Send(c.fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        shutdown(c.fd, SHUT_WR);
        break;
    case Behaviour::RtspDescribe: {
        const auto [method, address] = RequestLine(head);
        std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + CSeqOf(head) + "\r\n";
        if (method == "OPTIONS") {
            reply += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n";
        } else if (method == "DESCRIBE") {
            // Content-Base is the requested address plus '/', and Content-Length counts the bytes
            // of text_, the description given to the constructor.
            reply += "Content-Type: application/sdp\r\nContent-Base: " + address +
                     "/\r\nContent-Length: " + std::to_string(text_.size()) + "\r\n\r\n" + text_;
        } else if (method == "SETUP") {
            reply += "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 5eed\r\n\r\n";
        } else {
            reply += "Session: 5eed\r\n\r\n";
        }
        Send(c.fd, reply);
        break;
    }
    case Behaviour::RtspRedirect:
        Send(c.fd, "RTSP/1.0 302 Found\r\nCSeq: " + CSeqOf(head) + "\r\nLocation: " + text_ +
                       "\r\nContent-Length: 0\r\n\r\n");
        break;
    case Behaviour::HttpRedirect:
        Send(c.fd, "HTTP/1.0 302 Found\r\nLocation: " + text_ +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        shutdown(c.fd, SHUT_WR);
        break;
    default:
        break;
    }
}

void LoopbackServer::Run() {
    using Clock = std::chrono::steady_clock;
    std::list<Connection> connections;
    for (;;) {
        // The set is rebuilt on each pass: index 0 is the wake eventfd, 1 is the listener, and
        // connection i of the list is at 2 + i.
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Connection& c : connections)
            fds.push_back({c.fd, POLLIN, 0});
        // The 10 ms timeout lets Trickle sends go out on time even when no socket has events. On
        // timeout every revents stays zero.
        poll(fds.data(), fds.size(), 10);
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents & POLLIN) {
            // Accepting loops until accept4 fails, normally with EAGAIN once the backlog is empty.
            // Every accepted socket counts, including those CloseAtOnce closes at once.
            for (int fd;
                 (fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                {
                    std::lock_guard lock(mutex_);
                    ++connections_;
                    changed_.notify_all();
                }
                if (behaviour_ == Behaviour::CloseAtOnce) {
                    close(fd);
                    continue;
                }
                Connection c;
                c.fd = fd;
                c.nextTrickle = Clock::now();
                connections.push_back(std::move(c));
            }
        }
        // Connections accepted in this pass were appended after fds was built, so their index is
        // past fds.size() and they are not read until the next pass. Erasing keeps list order, so
        // indexes stay in step with fds.
        size_t index = 2;
        for (auto it = connections.begin(); it != connections.end(); ++index) {
            Connection& c = *it;
            bool closed = false;
            if (index < fds.size() && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
                // recv returning 0 (the peer closed) or failing with anything but EAGAIN or EINTR
                // marks the connection closed.
                if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
                    closed = true;
                } else if (got > 0) {
                    std::lock_guard lock(mutex_);
                    if (!c.anyReceived) {
                        // Only the first recv of a connection is recorded, cut to 16 bytes.
                        firstBytes_.emplace_back(buffer, size_t(std::min<ssize_t>(got, 16)));
                        c.anyReceived = true;
                    }
                    c.received.append(buffer, size_t(got));
                    // Each complete head is recorded and answered in order of arrival. Bodies are
                    // not parsed, so body bytes become the start of the next head.
                    for (size_t end; (end = c.received.find("\r\n\r\n")) != std::string::npos;) {
                        const std::string head = c.received.substr(0, end + 4);
                        c.received.erase(0, end + 4);
                        heads_.push_back(head);
                        Answer(c, head);
                    }
                    // Caps the buffer at 64 KiB when no head ever ends.
                    if (c.received.size() > 65536)
                        c.received.clear();
                    changed_.notify_all();
                }
            }
            if (!closed && behaviour_ == Behaviour::Trickle && Clock::now() >= c.nextTrickle) {
                // The first send is a status line and an unfinished header; after that one "a"
                // goes out every 40 ms, so the head never ends.
                Send(c.fd, c.trickleStarted ? "a" : "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Pad: a");
                c.trickleStarted = true;
                c.nextTrickle = Clock::now() + std::chrono::milliseconds(40);
            }
            // The count covers every connection closed after a read, whether by end-of-file or by
            // error.
            if (closed) {
                close(c.fd);
                it = connections.erase(it);
                std::lock_guard lock(mutex_);
                ++closedByPeer_;
                changed_.notify_all();
            } else {
                ++it;
            }
        }
    }
    // Connections still open at shutdown are closed without counting in closedByPeer_.
    for (Connection& c : connections)
        close(c.fd);
}

int UnusedLoopbackPort() {
    int port = 0;
    // The port was free when read. Once the socket is closed nothing listens there, so a
    // connection to it is refused.
    const int fd = ListenOnLoopback(&port);
    close(fd);
    return port;
}

// Decodes the standard alphabet and stops at the first other character, such as '=' padding. Each
// character adds 6 bits, and a byte is emitted whenever 8 are pending. For example, "TWE=": T(19)
// and W(22) give 12 bits, emitting 0x4D 'M' and leaving 4; E(4) brings 10, emitting 0x61 'a' and
// leaving 2; then '=' stops, giving "Ma".
std::string Base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    int bits = 0;
    uint32_t accumulator = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            break;
        // Bits shifted past 32 are lost harmlessly, since bits never exceeds 13 before a byte is
        // taken.
        accumulator = (accumulator << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace vidro::test
