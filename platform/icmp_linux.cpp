#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
// Needs `timespec` declared first.
#include <linux/errqueue.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::size_t kIcmpHeader = 8;

std::atomic<std::uint16_t> echoCounter{0};

std::uint16_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2 != 0)
        sum += static_cast<std::uint32_t>(bytes.back() << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::uint32_t ReadAddress(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

struct Ticket {
    std::uint32_t destination;
    std::uint16_t id;
    std::uint16_t sequence;
};

bool IsErrorType(std::uint8_t type) {
    return type == 3 || type == 4 || type == 5 || type == 11 || type == 12;
}

// Whether `icmp` (an ICMP message without IP header) is the echo request of `ticket`, as quoted
// inside an error message. `checkId` is false on a ping socket, whose id the kernel rewrote.
bool QuotesRequest(std::span<const std::uint8_t> quoted, const Ticket& ticket, bool checkId) {
    if (quoted.size() < 20)
        return false;
    const std::size_t headerLength = (quoted[0] & 0x0Fu) * 4u;
    if (headerLength < 20 || quoted.size() < headerLength + kIcmpHeader ||
        quoted[9] != IPPROTO_ICMP)
        return false;
    if (ReadAddress(quoted, 16) != ticket.destination)
        return false;
    const auto icmp = quoted.subspan(headerLength);
    return icmp[0] == kEchoRequest && (!checkId || Read16(icmp, 4) == ticket.id) &&
           Read16(icmp, 6) == ticket.sequence;
}

// A packet from a raw socket: IP header, then ICMP. True for the reply to `ticket`, or for an
// error about it sent by another host.
bool RawAnswers(std::span<const std::uint8_t> packet, const Ticket& ticket) {
    if (packet.size() < 20)
        return false;
    const std::size_t headerLength = (packet[0] & 0x0Fu) * 4u;
    if (headerLength < 20 || packet.size() < headerLength + kIcmpHeader)
        return false;
    const auto icmp = packet.subspan(headerLength);
    if (icmp[0] == kEchoReply)
        return Read16(icmp, 4) == ticket.id && Read16(icmp, 6) == ticket.sequence;
    // The host's own stack reports a failed address resolution the same way; that is no
    // answer from the far side.
    if (IsErrorType(icmp[0]) && QuotesRequest(icmp.subspan(kIcmpHeader), ticket, true))
        return !IsOwnAddress(ReadAddress(packet, 12));
    return false;
}

// A packet from a ping socket: ICMP only, replies to this socket's id only.
bool PingAnswers(std::span<const std::uint8_t> icmp, const Ticket& ticket) {
    return icmp.size() >= kIcmpHeader && icmp[0] == kEchoReply &&
           Read16(icmp, 6) == ticket.sequence;
}

enum class QueuedError { None, FromAfar, Local };

// Reads one entry of a ping socket's error queue. `localError` receives the errno of a failure
// the host itself reported.
QueuedError ReadErrorQueue(int fd, int& localError) {
    std::array<std::uint8_t, 576> data{};
    alignas(cmsghdr) std::array<std::uint8_t, 512> control{};
    sockaddr_in offender{};
    iovec part{data.data(), data.size()};
    msghdr message{};
    message.msg_name = &offender;
    message.msg_namelen = sizeof offender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return QueuedError::None;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        // The address that sent the error follows the structure.
        sockaddr_in from{};
        std::memcpy(&from, CMSG_DATA(c) + sizeof error, sizeof from);
        if (error.ee_origin == SO_EE_ORIGIN_ICMP && !IsOwnAddress(from.sin_addr.s_addr))
            return QueuedError::FromAfar;
        localError = static_cast<int>(error.ee_errno);
        return QueuedError::Local;
    }
    return QueuedError::None;
}

} // namespace

namespace {

EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t> data, int timeoutMs,
                    bool pingSocketAllowed) {
    EchoResult result;
    bool raw = false;
    int fd = pingSocketAllowed ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            result.error = errno;
            return result;
        }
        raw = true;
    }
    const FileDescriptor owner(fd);
    result.started = true;
    if (!raw) {
        const int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }

    const std::uint16_t count = ++echoCounter;
    const Ticket ticket{destination, static_cast<std::uint16_t>(getpid() * 31 + count), count};
    std::vector<std::uint8_t> request(kIcmpHeader + data.size());
    request[0] = kEchoRequest;
    request[4] = static_cast<std::uint8_t>(ticket.id >> 8);
    request[5] = static_cast<std::uint8_t>(ticket.id);
    request[6] = static_cast<std::uint8_t>(ticket.sequence >> 8);
    request[7] = static_cast<std::uint8_t>(ticket.sequence);
    std::copy(data.begin(), data.end(), request.begin() + kIcmpHeader);
    const std::uint16_t sum = Checksum(request);
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = destination;
    if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&remote),
               sizeof remote) < 0) {
        result.error = errno;
        return result;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::array<std::uint8_t, 2048> packet{};
    int localError = 0;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd watch{fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (watch.revents & POLLERR) {
            if (ReadErrorQueue(fd, localError) == QueuedError::FromAfar) {
                result.replies = 1;
                return result;
            }
        }
        if (watch.revents & POLLIN) {
            const ssize_t received = recv(fd, packet.data(), packet.size(), MSG_DONTWAIT);
            if (received <= 0)
                continue;
            const std::span<const std::uint8_t> bytes(packet.data(),
                                                      static_cast<std::size_t>(received));
            if (raw ? RawAnswers(bytes, ticket) : PingAnswers(bytes, ticket)) {
                result.replies = 1;
                return result;
            }
        }
    }
    result.error = localError != 0 ? localError : ETIMEDOUT;
    return result;
}

} // namespace

EchoResult Echo(std::uint32_t destination, std::span<const std::uint8_t> data, int timeoutMs) {
    return SendEcho(destination, data, timeoutMs, true);
}

EchoResult RawEcho(std::uint32_t destination, std::span<const std::uint8_t> data, int timeoutMs) {
    return SendEcho(destination, data, timeoutMs, false);
}

} // namespace seekmark::linuxnet
