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

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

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

// Binds the packet socket to the link; the link's broadcast address to send to.
int BindToLink(int fd, const Link& link, sockaddr_ll& target) {
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = static_cast<int>(link.index);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return errno;
    target = local;
    target.sll_halen = 6;
    if (link.broadcastAddress.size() == 6)
        std::memcpy(target.sll_addr, link.broadcastAddress.data(), 6);
    else
        std::memset(target.sll_addr, 0xFF, 6);
    return 0;
}

// The sender of the ARP reply in `frame` (received, not one of ours going out), if it is one.
std::optional<std::uint32_t> ReplySender(std::span<const std::uint8_t> frame,
                                         const sockaddr_ll& from) {
    if (from.sll_pkttype == PACKET_OUTGOING || frame.size() < kArpLength)
        return std::nullopt;
    std::uint32_t sender = 0;
    std::memcpy(&sender, &frame[14], 4);
    if (!IsAnswerFrom(frame, sender))
        return std::nullopt;
    return sender;
}

int ResolveWithPacketSocket(int fd, const Link& link, std::uint32_t destination,
                            std::uint32_t source) {
    sockaddr_ll target{};
    if (const int error = BindToLink(fd, link, target); error != 0)
        return error;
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
        if (ReplySender(std::span(frame.data(), static_cast<std::size_t>(received)), from) ==
            destination)
            return 0;
    }
}

// Takes the frames that come to the packet socket until `until` (those waiting, when it is now or
// past), marking the destinations that answered.
int TakeAnswers(int fd, Clock::time_point until, std::span<const std::uint32_t> destinations,
                std::vector<bool>& answered) {
    std::array<std::uint8_t, 1500> frame{};
    for (;;) {
        const auto wait =
            std::max<long>(std::chrono::ceil<milliseconds>(until - Clock::now()).count(), 0);
        pollfd watch{fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready == 0)
            return 0;
        // What has come so far, and no more: a link busy with frames keeps nobody here.
        for (int taken = 0; ready > 0 && taken < 64; ++taken) {
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t received = recvfrom(fd, frame.data(), frame.size(), MSG_DONTWAIT,
                                              reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (received < 0)
                break;
            const auto sender =
                ReplySender(std::span(frame.data(), static_cast<std::size_t>(received)), from);
            if (!sender)
                continue;
            const auto at = std::find(destinations.begin(), destinations.end(), *sender);
            if (at != destinations.end())
                answered[static_cast<std::size_t>(at - destinations.begin())] = true;
        }
        if (Clock::now() >= until)
            return 0;
    }
}

int ResolveSetWithPacketSocket(int fd, const Link& link,
                               std::span<const std::uint32_t> destinations, std::uint32_t source,
                               const std::function<int()>& pace, std::vector<int>& results) {
    sockaddr_ll target{};
    if (const int error = BindToLink(fd, link, target); error != 0)
        return error;
    const std::size_t count = destinations.size();
    std::vector<bool> answered(count, false);
    std::vector<Clock::time_point> firstSent(count);
    std::vector<int> notSent(count, 0); // why no request went; 0 once one did
    std::vector<bool> sent(count, false);
    int stopped = 0; // pace's answer once it ended the sending
    Clock::time_point lastSent{};
    const auto send = [&](std::size_t i) {
        if (stopped == 0)
            stopped = pace();
        if (stopped != 0) {
            if (!sent[i])
                notSent[i] = stopped;
            return;
        }
        const auto request = ArpRequest(link, destinations[i], source);
        if (sendto(fd, request.data(), request.size(), 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
            if (!sent[i])
                notSent[i] = errno;
            return;
        }
        lastSent = Clock::now();
        if (!sent[i])
            firstSent[i] = lastSent;
        sent[i] = true;
    };
    // Each destination once, taking the answers as they come; then once more those that have not
    // answered a little after their first request, in case a frame was lost.
    for (std::size_t i = 0; i < count; ++i) {
        if (const int error = TakeAnswers(fd, Clock::now(), destinations, answered); error != 0)
            return error;
        if (!answered[i])
            send(i);
    }
    for (std::size_t i = 0; i < count && stopped == 0; ++i) {
        if (!sent[i])
            continue;
        if (const int error = TakeAnswers(fd, firstSent[i] + kArpRepeat, destinations, answered);
            error != 0)
            return error;
        if (!answered[i])
            send(i);
    }
    if (lastSent != Clock::time_point{}) {
        if (const int error =
                TakeAnswers(fd, lastSent + kArpWait - kArpRepeat, destinations, answered);
            error != 0)
            return error;
    }
    results.clear();
    for (std::size_t i = 0; i < count; ++i)
        results.push_back(answered[i] ? 0 : sent[i] ? ETIMEDOUT : notSent[i]);
    return 0;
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

int ResolveSetOnLinkWithPacketSocket(const Link& link, std::span<const std::uint32_t> destinations,
                                     std::uint32_t source, const std::function<int()>& pace,
                                     std::vector<int>& results) {
    results.clear();
    if (const int unusable = CheckLink(link); unusable != 0)
        return unusable;
    FileDescriptor packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (packet.get() < 0)
        return errno;
    const int error =
        ResolveSetWithPacketSocket(packet.get(), link, destinations, source, pace, results);
    if (error != 0)
        results.clear();
    return error;
}

bool MayOpenPacketSocket() {
    const FileDescriptor packet(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    return packet.get() >= 0;
}

int ResolveOnLinkThroughNeighbourTable(const Link& link, std::uint32_t destination,
                                       std::uint32_t source) {
    if (const int unusable = CheckLink(link); unusable != 0)
        return unusable;
    return ResolveWithNeighbourTable(link, destination, source);
}

} // namespace seekmark::linuxnet
