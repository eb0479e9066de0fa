// seekmark-nethelper: the few acts of the program that need CAP_NET_ADMIN or CAP_NET_RAW, for a
// program that runs without them. Started by the program with one end of a SOCK_SEQPACKET socket
// pair as standard input; answers one request per message (platform/nethelper_protocol.h) until
// the other end closes, then removes the address it added and ends. It reads no argument, no
// environment variable and no file but the kernel's own in /proc (the list of local sockets, a
// claim holder's capabilities and map of user ids, to tell a claim), and loads nothing.

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nethelper/helper_session.h"

namespace {

bool IsPacketSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

} // namespace

int main() {
    // Whatever the caller left behind is not ours to use.
    clearenv();
    umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    if (!IsPacketSocket(STDIN_FILENO)) {
        std::fputs("seekmark-nethelper: started by Seekmark, not by hand\n", stderr);
        return 2;
    }
    close_range(STDERR_FILENO + 1, ~0u, 0);

    seekmark::nethelper::Session session;
    char buffer[seekmark::nethelper::kMaxMessage + 1];
    for (;;) {
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t got = recvmsg(STDIN_FILENO, &message, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the program is gone
        const bool whole = (message.msg_flags & MSG_TRUNC) == 0 &&
                           static_cast<std::size_t>(got) <= seekmark::nethelper::kMaxMessage;
        const std::string reply =
            whole ? session.Answer(std::string_view(buffer, static_cast<std::size_t>(got)))
                  : seekmark::nethelper::FormatResult(EINVAL);
        if (send(STDIN_FILENO, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    return 0;
}
