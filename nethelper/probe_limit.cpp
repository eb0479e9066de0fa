#include "nethelper/probe_limit.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/netlink_linux.h"

namespace seekmark::nethelper {

namespace {

constexpr std::string_view kSlotPrefix = "seekmark-probe/";

// A name under the prefix that nobody can foresee, so that nobody can bind it first.
std::string RandomSlotName() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        return {};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(kSlotPrefix) + hex;
}

} // namespace

ProbeSlot::ProbeSlot(uid_t uid) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool bound = false;
    for (int attempt = 0; fd_ >= 0 && attempt < 8 && !bound; ++attempt) {
        const std::string name = RandomSlotName();
        if (name.empty())
            break;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract: a zero first
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    // Counted after our own name is bound: of helpers counting at once, each sees the others.
    int held = 0;
    if (!bound || linuxnet::CountOwnedAbstractSockets(kSlotPrefix, uid, held) != 0 ||
        held > kProbesInFlightPerUser)
        error_ = EAGAIN;
}

ProbeSlot::~ProbeSlot() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace seekmark::nethelper
