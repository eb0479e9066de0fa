/*
 * Implements UdpSocket on POSIX sockets. BroadcastOnAllInterfaces walks the list built by
 * UpIpv4Interfaces and sends one copy per entry through BroadcastOnInterface. That method pins the
 * outgoing interface with an IP_PKTINFO control message on sendmsg, rather than leaving the choice
 * to the route for 255.255.255.255. ListBroadcastInterfaces returns that same list, so callers see
 * exactly the interfaces a broadcast uses. Receive never waits and drops oversized datagrams, so
 * callers wait with WaitReadable first.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace seekmark {

namespace {

// The interfaces a broadcast should leave through: up, not loopback, with an IPv4 address
// (without one the frame would carry another interface's source address and the answers would
// go nowhere).
std::vector<BroadcastInterface> UpIpv4Interfaces() {
    std::vector<BroadcastInterface> interfaces;
    ifaddrs* list = nullptr;
    // If getifaddrs fails, the list is empty and a broadcast goes nowhere.
    if (getifaddrs(&list) != 0)
        return interfaces;
    // getifaddrs gives one entry per address, so an interface holding two IPv4 addresses appears
    // twice here.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        // An address labelled "eth0:x" has no index of its own: take its interface's.
        std::string name = a->ifa_name;
        if (const auto colon = name.find(':'); colon != std::string::npos)
            name.resize(colon);
        // if_nametoindex returns 0 for an unknown name, and such an entry is skipped below.
        const unsigned index = if_nametoindex(name.c_str());
        // eth0 and eth0:1 resolve to the same index, so only the first is kept and the datagram
        // leaves eth0 once.
        const bool known =
            std::any_of(interfaces.begin(), interfaces.end(),
                        [index](const BroadcastInterface& i) { return i.index == index; });
        if (index != 0 && !known)
            interfaces.push_back({index, name});
    }
    freeifaddrs(list);
    // Sorted by index, so each call gives the same order, as the header promises.
    std::sort(
        interfaces.begin(), interfaces.end(),
        [](const BroadcastInterface& x, const BroadcastInterface& y) { return x.index < y.index; });
    return interfaces;
}

} // namespace

bool UdpSocket::Open() {
    // Close-on-exec, so processes this program starts do not inherit the socket.
    fd_.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd_.IsOpen())
        return false;
    const int on = 1;
    // Without SO_BROADCAST, a send to a broadcast address is refused.
    setsockopt(fd_.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return true;
}

bool UdpSocket::Bind(std::uint16_t port) {
    if (!fd_.IsOpen())
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    return bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::SetReceiveBufferSize(int bytes) {
    // The kernel may adjust the size it applies. True says only that the request was accepted.
    return fd_.IsOpen() && setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

void UdpSocket::Close() {
    fd_.Reset();
}

int UdpSocket::BroadcastOnAllInterfaces(std::span<const std::uint8_t> datagram,
                                        std::uint16_t port) {
    if (!fd_.IsOpen())
        return 0;
    int sent = 0;
    for (const BroadcastInterface& i : UpIpv4Interfaces()) {
        if (BroadcastOnInterface(i.index, datagram, port))
            ++sent;
    }
    return sent;
}

bool UdpSocket::BroadcastOnInterface(unsigned index, std::span<const std::uint8_t> datagram,
                                     std::uint16_t port) {
    if (!fd_.IsOpen())
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(port);

    iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    // Sized and aligned for exactly one in_pktinfo control message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))]{};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    // Only ipi_ifindex is filled in: it chooses the interface the datagram leaves through.
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(index);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    // True only when the whole datagram was handed over. A -1 never equals a size.
    return sendmsg(fd_.Get(), &msg, 0) == static_cast<ssize_t>(datagram.size());
}

std::vector<BroadcastInterface> UdpSocket::ListBroadcastInterfaces() {
    return UpIpv4Interfaces();
}

WaitResult UdpSocket::WaitReadable(int timeoutMs) {
    return WaitReadableWithin(fd_.Get(), timeoutMs);
}

int UdpSocket::Receive(std::span<std::uint8_t> buffer) {
    if (!fd_.IsOpen())
        return kReceiveFailed;
    // MSG_TRUNC reports the datagram's real length, so one too long for the buffer is dropped
    // rather than taken cut short.
    const ssize_t n = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kNothingPending : kReceiveFailed;
    // With MSG_TRUNC, n is the datagram's real length. A 1500-byte datagram received into 1024
    // bytes gives n = 1500 and is refused.
    if (static_cast<std::size_t>(n) > buffer.size())
        return kReceiveFailed;
    return static_cast<int>(n);
}

} // namespace seekmark
