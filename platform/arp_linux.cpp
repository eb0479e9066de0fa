#include <arpa/inet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
// After the C library's networking headers, which the kernel's headers defer to.
#include <linux/neighbour.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a request on the wire waits for its answer, and how often it is repeated within that
// time in case a frame is lost.
constexpr milliseconds kArpWait{1000};
constexpr milliseconds kArpRepeat{300};
// The kernel's own resolution gives up after three requests a second apart; a little longer
// lets its verdict arrive.
constexpr milliseconds kNeighbourWait{3500};
constexpr milliseconds kNeighbourPoll{5};

constexpr std::size_t kArpLength = 28; // Ethernet/IPv4 ARP body

std::array<std::uint8_t, kArpLength> ArpRequest(const Link& link, std::uint32_t destination,
                                                std::uint32_t source) {
    std::array<std::uint8_t, kArpLength> frame{};
    const std::uint16_t hardware = htons(ARPHRD_ETHER);
    const std::uint16_t protocol = htons(ETH_P_IP);
    const std::uint16_t operation = htons(ARPOP_REQUEST);
    std::memcpy(&frame[0], &hardware, 2);
    std::memcpy(&frame[2], &protocol, 2);
    frame[4] = 6;
    frame[5] = 4;
    std::memcpy(&frame[6], &operation, 2);
    std::memcpy(&frame[8], link.hardwareAddress.data(), 6);
    std::memcpy(&frame[14], &source, 4);
    // The target hardware address stays zero: it is what is asked for.
    std::memcpy(&frame[24], &destination, 4);
    return frame;
}

// An answer from `destination`: an ARP reply for IPv4 whose sender is that address.
bool IsAnswerFrom(std::span<const std::uint8_t> frame, std::uint32_t destination) {
    if (frame.size() < kArpLength)
        return false;
    std::uint16_t protocol = 0;
    std::uint16_t operation = 0;
    std::uint32_t sender = 0;
    std::memcpy(&protocol, &frame[2], 2);
    std::memcpy(&operation, &frame[6], 2);
    std::memcpy(&sender, &frame[14], 4);
    return ntohs(protocol) == ETH_P_IP && frame[4] == 6 && frame[5] == 4 &&
           ntohs(operation) == ARPOP_REPLY && sender == destination;
}

int ResolveWithPacketSocket(int fd, const Link& link, std::uint32_t destination,
                            std::uint32_t source) {
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = static_cast<int>(link.index);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return errno;

    sockaddr_ll target = local;
    target.sll_halen = 6;
    if (link.broadcastAddress.size() == 6)
        std::memcpy(target.sll_addr, link.broadcastAddress.data(), 6);
    else
        std::memset(target.sll_addr, 0xFF, 6);
    const auto request = ArpRequest(link, destination, source);

    const auto start = Clock::now();
    const auto deadline = start + kArpWait;
    auto nextSend = start;
    std::array<std::uint8_t, 1500> frame{};
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return ETIMEDOUT;
        if (now >= nextSend) {
            if (sendto(fd, request.data(), request.size(), 0,
                       reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
                return errno;
            nextSend += kArpRepeat;
        }
        const auto until = std::min(deadline, nextSend);
        const auto wait = std::chrono::ceil<milliseconds>(until - Clock::now());
        pollfd watch{fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(std::max<long>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready <= 0)
            continue;
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = recvfrom(fd, frame.data(), frame.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0)
            continue;
        if (from.sll_pkttype == PACKET_OUTGOING)
            continue;
        if (IsAnswerFrom(std::span(frame.data(), static_cast<std::size_t>(received)), destination))
            return 0;
    }
}

// Without the right to open a packet socket: make the kernel resolve the address by sending it
// an empty datagram, and watch its neighbour entry.
int ResolveWithNeighbourTable(const Link& link, std::uint32_t destination, std::uint32_t source) {
    FileDescriptor owner(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (owner.get() < 0)
        return errno;
    const int fd = owner.get();
    const int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    // Pinned to the link, the kernel takes an address without a route as being on that link.
    const int index = static_cast<int>(link.index);
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) != 0) {
        const std::uint32_t indexNet = htonl(link.index);
        setsockopt(fd, IPPROTO_IP, IP_UNICAST_IF, &indexNet, sizeof indexNet);
    }
    if (source != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = source;
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local); // a hint only
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = destination;
    remote.sin_port = htons(9); // the discard service: nothing there acts on it
    if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
        return errno;
    if (send(fd, nullptr, 0, 0) < 0 && errno != EHOSTUNREACH && errno != ECONNREFUSED)
        return errno;

    const auto deadline = Clock::now() + kNeighbourWait;
    unsigned state = 0;
    for (;;) {
        if (const int result = NeighbourState(link.index, destination, state); result != 0)
            return result;
        if (state & (NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP))
            return 0;
        if (state & NUD_FAILED)
            return EHOSTUNREACH;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kNeighbourPoll);
    }
    // An entry that was known before and is being confirmed again still holds the host's
    // hardware address; it counts as answered, like a cached one.
    if (state & (NUD_STALE | NUD_DELAY | NUD_PROBE))
        return 0;
    return ETIMEDOUT;
}

} // namespace

namespace {

int CheckLink(const Link& link) {
    if (link.type != ARPHRD_ETHER || link.hardwareAddress.size() != 6 ||
        (link.flags & IFF_NOARP) != 0)
        return EOPNOTSUPP;
    if ((link.flags & IFF_UP) == 0)
        return ENETDOWN;
    return 0;
}

} // namespace

int ResolveOnLinkWithPacketSocket(const Link& link, std::uint32_t destination,
                                  std::uint32_t source) {
    if (const int unusable = CheckLink(link); unusable != 0)
        return unusable;
    FileDescriptor packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (packet.get() < 0)
        return errno;
    return ResolveWithPacketSocket(packet.get(), link, destination, source);
}

int ResolveOnLinkThroughNeighbourTable(const Link& link, std::uint32_t destination,
                                       std::uint32_t source) {
    if (const int unusable = CheckLink(link); unusable != 0)
        return unusable;
    return ResolveWithNeighbourTable(link, destination, source);
}

} // namespace seekmark::linuxnet
