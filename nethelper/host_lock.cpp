/*
 * Takes a lock shared by every process of the network namespace: it adds a marker address with a
 * random label to the loopback interface, and releases it by deleting that address. The
 * constructor finds the loopback link and retries the add while the kernel answers EEXIST, until
 * the wait runs out. It records the link index only on success, and the destructor deletes only
 * when that index is set.
 */
#include "nethelper/host_lock.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/netlink_linux.h"

namespace seekmark::nethelper {

namespace {

constexpr std::uint32_t kLockAddress = 0x7FFEFEFE; // 127.254.254.254, host order
constexpr unsigned kLockLifetimeSeconds = 3;
constexpr auto kLockWait = std::chrono::milliseconds(3500); // beyond a dropped holder's lifetime
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// "lo:" and twelve random hexadecimal digits: the kernel's fifteen characters for a label.
std::string RandomLabel() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        return {};
    char label[16];
    std::snprintf(label, sizeof label, "lo:%012llx",
                  static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFull));
    return label;
}

} // namespace

HostLock::HostLock() : label_(RandomLabel()) {
    if (label_.empty()) {
        error_ = EAGAIN;
        return;
    }
    std::vector<linuxnet::Link> links;
    if ((error_ = linuxnet::DumpLinks(links)) != 0)
        return;
    const auto loopback = std::find_if(links.begin(), links.end(),
                                       [](const auto& l) { return (l.flags & IFF_LOOPBACK) != 0; });
    if (loopback == links.end()) {
        error_ = ENODEV;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        error_ = linuxnet::AddAddress(loopback->index, htonl(kLockAddress), 32, label_,
                                      kLockLifetimeSeconds);
        // Only EEXIST means another holder has the lock; success or any other errno ends the loop
        // at once.
        if (error_ != EEXIST)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = EBUSY;
            break;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    // Left at 0 on failure, so the destructor removes nothing.
    if (error_ == 0)
        index_ = loopback->index;
}

HostLock::~HostLock() {
    // Ours only: with another label the kernel finds nothing to remove.
    if (index_ != 0)
        linuxnet::DeleteAddress(index_, htonl(kLockAddress), 32, label_);
}

} // namespace seekmark::nethelper
