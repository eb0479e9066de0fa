/*
 * Runs the UDP discovery service for all simulated cameras on one non-blocking socket watched by
 * the event loop. Each readable event drains the socket, and every datagram is classified as a LAN
 * set command, a discovery request or other UDP traffic, then journaled. A request gets every
 * camera's answers, built from its current config and sent out of the arriving interface from the
 * camera's own address. A LAN set command is matched to a camera by MAC and may change that
 * camera's config and notify the credentials listener.
 */
#include "tools/camsim/discovery_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/camsim/discovery_reply.h"
#include "tools/camsim/lan_settings.h"

namespace seekmark::camsim {

namespace {

// errno is read at the time of the call, so callers that close a descriptor first must restore
// errno before calling.
[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string Endpoint(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string AddressText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Returns empty for index 0, which is what a datagram received without packet info leaves in
// Received.
std::string InterfaceName(int ifindex) {
    char name[IF_NAMESIZE] = {};
    if (ifindex <= 0 || ::if_indextoname(static_cast<unsigned>(ifindex), name) == nullptr)
        return {};
    return name;
}

// Wall-clock milliseconds since the Unix epoch, used for the journal's time_ms fields.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

DiscoveryServer::DiscoveryServer(EventLoop& loop, std::vector<CameraConfig>& cameras,
                                 Journal& journal, std::uint16_t port, Ipv4 bind_address)
    : loop_(loop), cameras_(cameras), journal_(journal), buffer_(65536) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        ThrowErrno("socket");
    const int on = 1;
    // Several simulators may share a namespace (and a restarted one must not wait for the old
    // socket), as several services on a real camera can.
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        // errno is saved across close so that the thrown message names the setsockopt failure.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        ThrowErrno("setsockopt");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(bind_address);
    // Lets each simulated camera answer from its own address even when the namespace does not hold
    // it (a burst of many cameras in one namespace). Needs CAP_NET_ADMIN; without it the answers
    // come from the namespace's address.
    ::setsockopt(fd_, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        ThrowErrno("bind " + Endpoint(address));
    }
    // With port 0 the kernel picks a free port; reading the bound address back makes Port() report
    // the real one.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The callback captures this; the destructor unwatches the descriptor before closing it.
    loop_.Watch(fd_, [this] { OnReadable(); });
}

DiscoveryServer::~DiscoveryServer() {
    loop_.Unwatch(fd_);
    ::close(fd_);
}

void DiscoveryServer::OnReadable() {
    // The socket is non-blocking, so reading continues until recvmsg fails. EAGAIN, EWOULDBLOCK
    // and EINTR end the round silently, and any other error is printed first.
    for (;;) {
        Received received;
        iovec iov{buffer_.data(), buffer_.size()};
        // Room for one in_pktinfo control message, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &received.from;
        message.msg_namelen = sizeof received.from;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = ::recvmsg(fd_, &message, 0);
        if (length < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                std::fprintf(stderr, "camsim: recvmsg: %s\n", std::strerror(errno));
            return;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                received.ifindex = info.ipi_ifindex;
                received.destination = info.ipi_addr;
            }
        }
        // The span points into buffer_, so it is valid only until the next recvmsg; HandleDatagram
        // is done with it before the loop reads again.
        received.bytes =
            std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(length));
        HandleDatagram(received);
    }
}

void DiscoveryServer::HandleDatagram(const Received& received) {
    JsonObject entry;
    // LAN set commands share the port and are tested first, so a LAN set is never also treated as
    // a discovery request.
    const bool lan_set = IsLanSetCommand(received.bytes);
    const bool request = !lan_set && IsDiscoveryRequest(received.bytes);
    entry.Add("kind", lan_set   ? "lan_set"
                      : request ? "discovery"
                                : "udp")
        .AddInt("time_ms", NowMs())
        .Add("from", Endpoint(received.from))
        .Add("to", AddressText(received.destination))
        .Add("interface", InterfaceName(received.ifindex))
        .AddInt("ifindex", received.ifindex)
        .AddInt("length", static_cast<std::int64_t>(received.bytes.size()))
        .Add("hex", HexBytes(received.bytes));
    if (lan_set) {
        HandleLanSet(received, entry);
        return;
    }
    // Anything else, replies of other cameras included, is only journaled.
    if (!request) {
        journal_.Write(entry);
        return;
    }

    struct Outgoing {
        std::size_t camera;
        sockaddr_in to;
        std::vector<std::vector<std::uint8_t>> datagrams;
    };
    std::vector<Outgoing> outgoing;
    std::string replies = "[";
    // Every camera is visited for every request; a silent camera contributes an empty datagram
    // list and a count of 0 in the journal.
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const auto& camera = cameras_[i];
        Outgoing out{i, received.from, DiscoveryAnswers(camera)};
        // A broadcast reply keeps the requester's port and only changes the address to
        // 255.255.255.255.
        if (camera.reply == ReplyRoute::Broadcast)
            out.to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        JsonObject reply;
        reply.AddInt("camera", static_cast<std::int64_t>(i))
            .Add("mac", FormatMac(camera.mac))
            .Add("to", Endpoint(out.to))
            .AddInt("count", static_cast<std::int64_t>(out.datagrams.size()));
        if (!out.datagrams.empty()) {
            reply.AddInt("length", static_cast<std::int64_t>(out.datagrams.front().size()))
                .Add("hex", HexBytes(out.datagrams.front()));
        }
        // The replies array is assembled as raw JSON text, one object per camera in index order.
        replies += (i == 0 ? "" : ",") + reply.Text();
        outgoing.push_back(std::move(out));
    }
    replies += "]";
    entry.AddRaw("replies", replies);
    // Recorded before sending, so that a test which has seen a reply finds its request recorded.
    journal_.Write(entry);

    for (const auto& out : outgoing) {
        for (const auto& datagram : out.datagrams) {
            // The source is the camera's configured ip, so cameras sharing a namespace each answer
            // from their own address where the socket may use it.
            const std::string error =
                Send(datagram, out.to, received.ifindex, cameras_[out.camera].ip);
            if (error.empty())
                continue;
            // A failed datagram is printed and journaled, and sending goes on with the next
            // datagram.
            std::fprintf(stderr, "camsim: camera %zu: send to %s: %s\n", out.camera,
                         Endpoint(out.to).c_str(), error.c_str());
            JsonObject failure;
            failure.Add("kind", "send_error")
                .AddInt("time_ms", NowMs())
                .AddInt("camera", static_cast<std::int64_t>(out.camera))
                .Add("to", Endpoint(out.to))
                .Add("error", error);
            journal_.Write(failure);
        }
    }
}

void DiscoveryServer::HandleLanSet(const Received& received, JsonObject& entry) {
    const auto packet = DecodeLanSetPacket(received.bytes);
    if (!packet) {
        entry.Add("result", "malformed")
            .Add("reason", "length " + std::to_string(received.bytes.size()) + ", not " +
                               std::to_string(kLanSetPacketSize));
        journal_.Write(entry);
        return;
    }
    AddLanSetFields(entry, *packet);
    std::size_t index = 0;
    // The first camera whose announced MAC matches is taken, so a MAC shared by two cameras
    // reaches only the lower index.
    while (index < cameras_.size() && cameras_[index].AnnouncedMac() != packet->target)
        ++index;
    if (index == cameras_.size()) {
        entry.Add("result", "refused").Add("reason", "no camera with this MAC address");
        journal_.Write(entry);
        return;
    }
    CameraConfig& camera = cameras_[index];
    entry.AddInt("camera", static_cast<std::int64_t>(index));
    // Checked before the credentials, so an ignoring camera is journaled as ignored whatever the
    // packet carries.
    if (camera.ignore_lan_set) {
        entry.Add("result", "ignored").Add("reason", "ignore_lan_set");
        journal_.Write(entry);
        return;
    }
    if (const std::string refusal = LanSetRefusal(camera, *packet); !refusal.empty()) {
        entry.Add("result", "refused").Add("reason", refusal);
        journal_.Write(entry);
        return;
    }
    const LanChange change = LanChangeOf(*packet);
    // ApplyLanChange changes the shared camera config, so the next discovery answer shows the new
    // settings.
    const AddressMove move = ApplyLanChange(camera, change);
    entry.Add("result", "accepted")
        .Add("reason", "")
        .AddBool("dhcp", camera.dhcp)
        .AddBool("credentials_changed", change.password.has_value())
        .AddRaw("address", move.Json());
    journal_.Write(entry);
    // The listener runs after the entry is written, and only when the command carried a password
    // and a listener is set.
    if (change.password && credentials_changed_)
        credentials_changed_(index);
}

std::string DiscoveryServer::Send(std::span<const std::uint8_t> bytes, const sockaddr_in& to,
                                  int ifindex, Ipv4 source) {
    iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    // A camera has no default route, and the requester may sit on another subnet: the answer
    // leaves through the interface the request came in on, whatever the routing table says.
    // The source is the camera's own address: with a link-local address beside it, the kernel
    // would otherwise pick whichever address comes first on the interface.
    in_pktinfo info{};
    // The answer leaves by the interface the request came in on; index 0, left when no packet info
    // arrived, lets the routing table decide.
    info.ipi_ifindex = ifindex;
    info.ipi_spec_dst.s_addr = htonl(source);
    auto set_control = [&] {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    };
    set_control();
    // attempt counts every pass, including EINTR and the source retry, so the waits for buffer
    // room end after at most 100 passes.
    for (int attempt = 0;; ++attempt) {
        if (::sendmsg(fd_, &message, 0) >= 0)
            return {};
        if (errno == EINTR)
            continue;
        // This retry can happen at most once, since the source is zero afterwards.
        if (errno == EINVAL && info.ipi_spec_dst.s_addr != 0) {
            // Not an address of ours (and no right to answer from it): let the kernel choose.
            info.ipi_spec_dst.s_addr = 0;
            set_control();
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) && attempt < 100) {
            // A burst of answers fills the send buffer; wait for room rather than drop, since
            // dropping is for the receiving side to experience.
            // ENOBUFS comes from the device queue, which poll does not report on: pause briefly.
            const bool device_full = errno == ENOBUFS;
            // For ENOBUFS, poll is given no descriptors and only sleeps 1 ms; otherwise it waits
            // up to one second for room in the send buffer.
            pollfd pfd{fd_, POLLOUT, 0};
            ::poll(&pfd, device_full ? 0 : 1, device_full ? 1 : 1000);
            continue;
        }
        // Any other error, or running out of attempts, returns the error's text.
        return std::strerror(errno);
    }
}

} // namespace seekmark::camsim
