#include "nethelper/probe_limit.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/netlink_linux.h"

namespace seekmark::nethelper {

ProbeSlot::ProbeSlot(uid_t uid) {
    const std::string prefix = "seekmark-probe/" + std::to_string(uid) + "/";
    const std::string name = prefix + std::to_string(getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract: a zero byte first
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(fd_, SOMAXCONN) != 0) {
        error_ = EAGAIN;
        return;
    }
    // Counted after our own name is bound: of helpers counting at once, each sees the others.
    const auto names = linuxnet::BoundAbstractNames(prefix);
    const auto held = std::count_if(names.begin(), names.end(), [&](const std::string& other) {
        linuxnet::Listener holder;
        const int error = linuxnet::AbstractListener(other, holder);
        // One whose queue of connections is full cannot be asked: counted, so that a user cannot
        // hide their own probes from the count by filling it.
        return error == EAGAIN || (error == 0 && holder.uid == uid);
    });
    if (held > kProbesInFlightPerUser)
        error_ = EAGAIN;
}

ProbeSlot::~ProbeSlot() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace seekmark::nethelper
