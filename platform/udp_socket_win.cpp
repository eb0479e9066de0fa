// The Windows side of the discovery socket, on Winsock 2. Windows sends a limited broadcast out
// of one interface only, so each interface gets the datagram of its own: WSASendMsg with
// IP_PKTINFO names the interface and its address as the source; where that is refused, the
// IP_UNICAST_IF option names the interface; where both are, the datagram goes to each of the
// interface's subnet-directed broadcast addresses instead (which a camera holding only a
// link-local address does not hear).

// Winsock first: the IP Helper and extension headers build on it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <mstcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "platform/winsock_win.h"

namespace seekmark {

namespace {

struct InterfaceAddress {
    std::uint32_t address = 0; // network byte order
    std::uint32_t mask = 0;
};

struct UpInterface {
    BroadcastInterface broadcast;
    std::vector<InterfaceAddress> addresses;
};

// The interfaces a broadcast should leave through: up, not loopback, with an IPv4 address, in
// index order.
std::vector<UpInterface> UpIpv4Interfaces() {
    std::vector<UpInterface> interfaces;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> storage;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        storage.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()), &size);
    }
    if (result != NO_ERROR)
        return interfaces;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
            a->IfIndex == 0)
            continue;
        UpInterface up;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const SOCKADDR* sa = u->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET)
                continue;
            sockaddr_in in{};
            std::memcpy(&in, sa, sizeof in);
            ULONG mask = 0;
            ConvertLengthToIpv4Mask(u->OnLinkPrefixLength, &mask);
            up.addresses.push_back({in.sin_addr.s_addr, mask});
        }
        if (up.addresses.empty())
            continue;
        up.broadcast.index = a->IfIndex;
        up.broadcast.name = winnet::Utf8FromWide(a->FriendlyName);
        if (up.broadcast.name.empty())
            up.broadcast.name = a->AdapterName ? a->AdapterName : "";
        interfaces.push_back(std::move(up));
    }
    std::sort(interfaces.begin(), interfaces.end(), [](const UpInterface& x, const UpInterface& y) {
        return x.broadcast.index < y.broadcast.index;
    });
    return interfaces;
}

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

SOCKET Native(int fd) {
    return static_cast<SOCKET>(fd);
}

// Sends to the limited broadcast address out of interface `index`, from `source`.
bool SendWithPacketInfo(SOCKET s, unsigned index, std::uint32_t source,
                        std::span<const std::uint8_t> datagram, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(port);

    WSABUF buffer{static_cast<ULONG>(datagram.size()),
                  reinterpret_cast<CHAR*>(const_cast<std::uint8_t*>(datagram.data()))};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))]{};
    WSAMSG msg{};
    msg.name = reinterpret_cast<SOCKADDR*>(&to);
    msg.namelen = sizeof to;
    msg.lpBuffers = &buffer;
    msg.dwBufferCount = 1;
    msg.Control.buf = control;
    msg.Control.len = sizeof control;
    WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
    IN_PKTINFO info{};
    info.ipi_addr.s_addr = source;
    info.ipi_ifindex = index;
    std::memcpy(WSA_CMSG_DATA(c), &info, sizeof info);
    DWORD sent = 0;
    return WSASendMsg(s, &msg, 0, &sent, nullptr, nullptr) == 0 && sent == datagram.size();
}

bool SendTo(SOCKET s, std::uint32_t address, std::span<const std::uint8_t> datagram,
            std::uint16_t port);

// Sends to the limited broadcast address with IP_UNICAST_IF naming the interface for this one
// datagram (Wine, which takes no IP_PKTINFO on a send, honours it).
bool SendThroughInterface(SOCKET s, unsigned index, std::span<const std::uint8_t> datagram,
                          std::uint16_t port) {
    // IPv4 takes the index in network byte order.
    DWORD chosen = htonl(index);
    if (setsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&chosen),
                   sizeof chosen) != 0)
        return false;
    const bool sent = SendTo(s, htonl(INADDR_BROADCAST), datagram, port);
    DWORD any = 0;
    setsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&any), sizeof any);
    return sent;
}

bool SendTo(SOCKET s, std::uint32_t address, std::span<const std::uint8_t> datagram,
            std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    const int n =
        sendto(s, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()),
               0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == static_cast<int>(datagram.size());
}

} // namespace

bool UdpSocket::Open() {
    if (!winnet::StartWinsock()) {
        errno = EIO;
        return false;
    }
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        errno = winnet::ErrnoFromWindowsError(static_cast<unsigned long>(WSAGetLastError()));
        fd_.Reset();
        return false;
    }
    fd_.Reset(static_cast<int>(s));
    const BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    // Receives never wait: the callers wait with WaitReadable first.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // Windows reports an ICMP "port unreachable" for an earlier datagram as a failed receive on
    // this socket; a discovery socket has nothing to do with such reports.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    return true;
}

bool UdpSocket::Bind(std::uint16_t port) {
    if (!fd_.IsOpen())
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    return bind(Native(fd_.Get()), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::SetReceiveBufferSize(int bytes) {
    return fd_.IsOpen() && setsockopt(Native(fd_.Get()), SOL_SOCKET, SO_RCVBUF,
                                      reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

void UdpSocket::Close() {
    fd_.Reset();
}

int UdpSocket::BroadcastOnAllInterfaces(std::span<const std::uint8_t> datagram,
                                        std::uint16_t port) {
    if (!fd_.IsOpen())
        return 0;
    int sent = 0;
    for (const UpInterface& i : UpIpv4Interfaces()) {
        if (BroadcastOnInterface(i.broadcast.index, datagram, port))
            ++sent;
    }
    return sent;
}

bool UdpSocket::BroadcastOnInterface(unsigned index, std::span<const std::uint8_t> datagram,
                                     std::uint16_t port) {
    if (!fd_.IsOpen())
        return false;
    const std::vector<UpInterface> up = UpIpv4Interfaces();
    const auto chosen = std::find_if(
        up.begin(), up.end(), [index](const UpInterface& i) { return i.broadcast.index == index; });
    if (chosen == up.end())
        return false;
    const SOCKET s = Native(fd_.Get());
    if (SendWithPacketInfo(s, index, chosen->addresses.front().address, datagram, port) ||
        SendThroughInterface(s, index, datagram, port))
        return true;
    // Each subnet's broadcast address once; a host route (mask /32) has none.
    std::vector<std::uint32_t> directed;
    for (const InterfaceAddress& a : chosen->addresses) {
        const std::uint32_t broadcast = a.address | ~a.mask;
        if (a.mask != 0xFFFFFFFFu &&
            std::find(directed.begin(), directed.end(), broadcast) == directed.end())
            directed.push_back(broadcast);
    }
    bool any = false;
    for (const std::uint32_t address : directed)
        any = SendTo(s, address, datagram, port) || any;
    return any;
}

std::vector<BroadcastInterface> UdpSocket::ListBroadcastInterfaces() {
    std::vector<BroadcastInterface> interfaces;
    if (!winnet::StartWinsock())
        return interfaces;
    for (UpInterface& i : UpIpv4Interfaces())
        interfaces.push_back(std::move(i.broadcast));
    return interfaces;
}

WaitResult UdpSocket::WaitReadable(int timeoutMs) {
    return WaitReadableWithin(fd_.Get(), timeoutMs);
}

int UdpSocket::Receive(std::span<std::uint8_t> buffer) {
    if (!fd_.IsOpen())
        return kReceiveFailed;
    // A datagram longer than the buffer fails with WSAEMSGSIZE and is dropped, never taken cut
    // short.
    const int n = recv(Native(fd_.Get()), reinterpret_cast<char*>(buffer.data()),
                       static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7fffffff)), 0);
    if (n == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? kNothingPending : kReceiveFailed;
    return n;
}

} // namespace seekmark
