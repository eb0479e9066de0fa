/*
 * Counts the local sockets bound to an abstract name with a given prefix and recorded as owned by
 * a given user. It sends one sock_diag dump request for every AF_UNIX socket, then reads answers
 * until NLMSG_DONE or an error message. Each socket's attributes go to Matches, which counts the
 * socket only when both the name and the owner attribute agree.
 */
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

namespace {

// Rounds a length up to the 4-byte alignment of netlink headers and attributes: 5 becomes 8, and 8
// stays 8.
constexpr std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// What one answer of the dump says of one socket: whether it is bound to an abstract name that
// starts with `prefix`, and the user the kernel records as its owner.
bool Matches(const std::uint8_t* payload, std::size_t length, std::string_view prefix, uid_t uid) {
    if (length < sizeof(unix_diag_msg))
        return false;
    bool named = false;
    bool owned = false;
    // Attributes follow the fixed message part, each one padded to 4 bytes.
    for (std::size_t at = Align4(sizeof(unix_diag_msg)); at + sizeof(nlattr) <= length;) {
        nlattr attribute{};
        std::memcpy(&attribute, payload + at, sizeof attribute);
        // The walk stops at the first attribute whose length is shorter than its own header or
        // runs past the message.
        if (attribute.nla_len < sizeof attribute || attribute.nla_len > length - at)
            break;
        const std::uint8_t* value = payload + at + sizeof attribute;
        const std::size_t size = attribute.nla_len - sizeof attribute;
        if (attribute.nla_type == UNIX_DIAG_NAME) {
            // An abstract name starts with a zero byte.
            named = size >= 1 + prefix.size() && value[0] == 0 &&
                    std::memcmp(value + 1, prefix.data(), prefix.size()) == 0;
        } else if (attribute.nla_type == UNIX_DIAG_UID && size == sizeof(std::uint32_t)) {
            std::uint32_t owner = 0;
            std::memcpy(&owner, value, sizeof owner);
            owned = owner == uid;
        }
        at += Align4(attribute.nla_len);
    }
    // A socket that lacks either the name or the UID attribute never matches. A name that starts
    // with a non-zero byte is a path name, and it never matches either.
    return named && owned;
}

} // namespace

int CountOwnedAbstractSockets(std::string_view prefix, uid_t uid, int& count) {
    // Counting starts at zero. The sockets tallied so far stay in `count` even when an error is
    // returned.
    count = 0;
    const FileDescriptor fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0)
        return errno;
    timeval limit{};
    limit.tv_sec = 2;
    // A kernel that stops answering cannot hold the caller past this limit. recv then fails with
    // EAGAIN, which is reported as ETIMEDOUT.
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        unix_diag_req body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = AF_UNIX;
    // Every socket state is asked for, so listening and connected sockets are both counted.
    request.body.udiag_states = ~0u;
    // Asks for exactly the two attributes Matches reads.
    request.body.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0)
        return errno;

    // The dump may span several reads. Each read is parsed as whole netlink messages until the
    // done message arrives.
    std::vector<std::uint8_t> buffer(32768);
    for (;;) {
        const ssize_t got = recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? ETIMEDOUT : errno;
        }
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= static_cast<std::size_t>(got);) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + at, sizeof header);
            // A message whose stated length is too short, or overruns the bytes received, ends the
            // count with EPROTO.
            if (header.nlmsg_len < sizeof header ||
                header.nlmsg_len > static_cast<std::size_t>(got) - at)
                return EPROTO;
            const std::uint8_t* payload = buffer.data() + at + Align4(sizeof header);
            const std::size_t length = header.nlmsg_len - Align4(sizeof header);
            if (header.nlmsg_type == NLMSG_DONE)
                return 0;
            if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr failure{};
                if (length < sizeof failure)
                    return EPROTO;
                std::memcpy(&failure, payload, sizeof failure);
                // The kernel sends a negative errno, which is returned as positive. A zero or
                // positive code gives EPROTO.
                return failure.error < 0 ? -failure.error : EPROTO;
            }
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && Matches(payload, length, prefix, uid))
                ++count;
            // The next message starts at the aligned end of this one. For example, a length of 70
            // moves on by 72.
            at += Align4(header.nlmsg_len);
        }
    }
}

} // namespace seekmark::linuxnet
