/*
 * Moves a camera's IPv4 address inside the current network namespace over rtnetlink, and reports
 * what happened as an AddressMove for the journal. MoveAddress runs a fixed order of checks: the
 * new mask must be contiguous, the namespace must be a named one other than process 1's, and some
 * interface must hold the old address. Only then does it delete the old address and add the new
 * one. Each rtnetlink request opens its own socket, waits for one acknowledgement and closes it.
 * If the add fails after the delete, the old address is put back.
 */
#include "tools/camsim/namespace_address.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace seekmark::camsim {

namespace {

std::string WithPrefix(Ipv4 address, unsigned prefix) {
    return FormatIpv4(address) + "/" + std::to_string(prefix);
}

// Why this process must leave the addresses of its network namespace alone, if it must. Only a
// named namespace (one that `ip netns add` made, mounted under /run/netns, as the test network's
// are) is taken as the camera's own, and never the one of process 1.
std::optional<std::string> NotACameraNamespace() {
    // A namespace is identified by the device and inode of its /proc entry; two paths name the
    // same namespace only when both numbers match.
    struct stat ours {};
    if (::stat("/proc/self/ns/net", &ours) != 0)
        return "cannot tell which network namespace this is: " + std::string(std::strerror(errno));
    auto same = [&ours](const struct stat& other) {
        return other.st_dev == ours.st_dev && other.st_ino == ours.st_ino;
    };
    // Unreadable without the right to trace process 1; the named-namespace rule still holds then.
    if (struct stat roots{}; ::stat("/proc/1/ns/net", &roots) == 0 && same(roots))
        return std::string("this is the machine's own network namespace");
    // When /run/netns cannot be opened, found stays false and the namespace is refused.
    DIR* named = ::opendir("/run/netns");
    bool found = false;
    if (named != nullptr) {
        while (const dirent* entry = ::readdir(named)) {
            struct stat candidate {};
            const std::string path = std::string("/run/netns/") + entry->d_name;
            // Entries starting with '.' (including "." and "..") are skipped; any mount whose
            // identity matches ours makes this a named namespace.
            if (entry->d_name[0] != '.' && ::stat(path.c_str(), &candidate) == 0 &&
                same(candidate)) {
                found = true;
                break;
            }
        }
        ::closedir(named);
    }
    if (!found)
        return std::string("this is not a named network namespace (under /run/netns)");
    return std::nullopt;
}

struct Held {
    std::string interface;
    unsigned prefix = 0;
};

// The interface holding `address`, with the address's prefix.
std::optional<Held> FindAddress(Ipv4 address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<Held> found;
    // The loop stops at the first interface holding the address; later matches are ignored.
    for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in in{};
        std::memcpy(&in, a->ifa_addr, sizeof in);
        if (ntohl(in.sin_addr.s_addr) != address)
            continue;
        // With no netmask reported the address counts as /32, as does a non-contiguous mask
        // through value_or(32).
        Ipv4 mask = 0xFFFFFFFFu;
        if (a->ifa_netmask != nullptr) {
            sockaddr_in m{};
            std::memcpy(&m, a->ifa_netmask, sizeof m);
            mask = ntohl(m.sin_addr.s_addr);
        }
        found = Held{a->ifa_name, MaskPrefix(mask).value_or(32)};
    }
    ::freeifaddrs(list);
    return found;
}

// One rtnetlink address request, acknowledged; returns an empty string or the error.
std::string AddressRequest(std::uint16_t type, int ifindex, Ipv4 address, unsigned prefix) {
    // The 64 attribute bytes hold at most three 8-byte address attributes, so the buffer never
    // overflows.
    struct {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } request{};
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    // EXCL makes the kernel refuse an address already present instead of replacing it, so the add
    // reports that case as an error.
    if (type == RTM_NEWADDR)
        request.header.nlmsg_flags |= NLM_F_CREATE | NLM_F_EXCL;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = static_cast<unsigned char>(prefix);
    request.message.ifa_scope = RT_SCOPE_UNIVERSE;
    request.message.ifa_index = static_cast<unsigned>(ifindex);
    std::size_t length = NLMSG_LENGTH(sizeof(ifaddrmsg));
    // Each call appends one attribute at the aligned end and advances length; starting from
    // NLMSG_LENGTH(8) = 24, three attributes bring it to 48.
    auto add = [&](unsigned short kind, Ipv4 value) {
        auto* attribute =
            reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(length));
        attribute->rta_type = kind;
        attribute->rta_len = RTA_LENGTH(sizeof(std::uint32_t));
        const std::uint32_t network = htonl(value);
        std::memcpy(RTA_DATA(attribute), &network, sizeof network);
        length = NLMSG_ALIGN(length) + RTA_ALIGN(attribute->rta_len);
    };
    add(IFA_LOCAL, address);
    add(IFA_ADDRESS, address);
    if (type == RTM_NEWADDR && prefix < 31)
        add(IFA_BROADCAST, address | (0xFFFFFFFFu >> prefix));
    request.header.nlmsg_len = static_cast<std::uint32_t>(length);

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return std::string("netlink socket: ") + std::strerror(errno);
    // A zeroed nl_pid addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::string error;
    if (::sendto(fd, &request, length, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        error = std::string("netlink send: ") + std::strerror(errno);
    } else {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        if (n < 0) {
            error = std::string("netlink receive: ") + std::strerror(errno);
        } else {
            // A single recv is read; unless it carries an NLMSG_ERROR message, the request counts
            // as unacknowledged.
            error = "netlink: no acknowledgement";
            auto left = static_cast<unsigned>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type != NLMSG_ERROR || h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    continue;
                nlmsgerr result{};
                // The payload follows the aligned header (what NLMSG_DATA points at, without its
                // C cast).
                std::memcpy(&result, reinterpret_cast<const char*>(h) + NLMSG_LENGTH(0),
                            sizeof result);
                // An NLMSG_ERROR with error 0 is the acknowledgement; otherwise it holds a negated
                // errno.
                error = result.error == 0 ? std::string() : std::strerror(-result.error);
                break;
            }
        }
    }
    ::close(fd);
    return error;
}

} // namespace

std::string AddressMove::Json() const {
    JsonObject object;
    object.AddBool("moved", moved)
        .Add("interface", interface)
        .Add("removed", removed)
        .Add("added", added)
        .Add("note", note);
    return object.Text();
}

std::optional<unsigned> MaskPrefix(Ipv4 mask) {
    const Ipv4 host = ~mask;
    if ((host & (host + 1)) != 0)
        return std::nullopt;
    unsigned prefix = 0;
    for (Ipv4 m = mask; m != 0; m <<= 1)
        ++prefix;
    return prefix;
}

AddressMove MoveAddress(Ipv4 old_address, Ipv4 new_address, Ipv4 new_mask, Ipv4 keep) {
    AddressMove move;
    const auto prefix = MaskPrefix(new_mask);
    if (!prefix) {
        move.note = "the mask " + FormatIpv4(new_mask) + " is not contiguous";
        return move;
    }
    // The namespace is checked before anything is read or changed, so refusal leaves every address
    // untouched.
    if (const auto refusal = NotACameraNamespace()) {
        move.note = *refusal + "; its addresses are left alone";
        return move;
    }
    const auto held = FindAddress(old_address);
    if (!held) {
        move.note = "this namespace does not hold " + FormatIpv4(old_address);
        return move;
    }
    move.interface = held->interface;
    // An index of 0 means the interface went away between getifaddrs and now.
    const int ifindex = static_cast<int>(::if_nametoindex(held->interface.c_str()));
    if (ifindex == 0) {
        move.note = "interface " + held->interface + " vanished";
        return move;
    }
    // Same address and same prefix need no request and count as moved.
    if (old_address == new_address && held->prefix == *prefix) {
        move.moved = true;
        move.note = "unchanged";
        return move;
    }
    // The old address goes first: were the new one added first in the same subnet, it would be
    // a secondary address and go away with the old primary one.
    if (old_address != keep) {
        if (auto error = AddressRequest(RTM_DELADDR, ifindex, old_address, held->prefix);
            !error.empty()) {
            move.note = "removing " + WithPrefix(old_address, held->prefix) + ": " + error;
            return move;
        }
        move.removed = WithPrefix(old_address, held->prefix);
    }
    // When the old address was kept (it equals keep) the new one may already sit on the interface
    // with this prefix; then nothing is added.
    if (const auto present = FindAddress(new_address);
        present && present->interface == held->interface && present->prefix == *prefix) {
        move.moved = true;
        move.note = "already held";
        return move;
    }
    // Failure after a removal re-adds the old address, and clears removed only when that restore
    // succeeds.
    if (auto error = AddressRequest(RTM_NEWADDR, ifindex, new_address, *prefix); !error.empty()) {
        move.note = "adding " + WithPrefix(new_address, *prefix) + ": " + error;
        // Back to where it was, so that the camera stays reachable at its old address.
        if (!move.removed.empty() &&
            AddressRequest(RTM_NEWADDR, ifindex, old_address, held->prefix).empty())
            move.removed.clear();
        return move;
    }
    move.added = WithPrefix(new_address, *prefix);
    move.moved = true;
    return move;
}

} // namespace seekmark::camsim
