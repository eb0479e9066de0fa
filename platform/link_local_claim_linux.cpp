#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

LinkLocalClaim::~LinkLocalClaim() {
    Release();
}

LinkLocalClaim::LinkLocalClaim(LinkLocalClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LinkLocalClaim& LinkLocalClaim::operator=(LinkLocalClaim&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void LinkLocalClaim::Release() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

LinkLocalClaim LinkLocalClaim::Take(unsigned index, std::uint32_t address) {
    LinkLocalClaim claim;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return claim;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    const std::string name = "seekmark-link-local/" + std::to_string(index) + "/" + dotted;
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace: no file, nothing to clean up.
    std::memcpy(local.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        close(fd);
        return claim;
    }
    claim.fd_ = fd;
    return claim;
}

} // namespace seekmark::linuxnet
