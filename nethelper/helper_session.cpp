#include "nethelper/helper_session.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace seekmark::nethelper {

namespace {

constexpr unsigned kAliasPrefix = 16;

std::optional<linuxnet::Link> FindLink(unsigned index, int& error) {
    std::vector<linuxnet::Link> links;
    if ((error = linuxnet::DumpLinks(links)) != 0)
        return std::nullopt;
    const auto link = std::find_if(links.begin(), links.end(),
                                   [&](const linuxnet::Link& l) { return l.index == index; });
    if (link == links.end()) {
        error = ENODEV;
        return std::nullopt;
    }
    if (link->flags & IFF_LOOPBACK) {
        error = EINVAL;
        return std::nullopt;
    }
    return *link;
}

bool IsLinkLocal(std::uint32_t address) {
    return (ntohl(address) >> 16) == 0xA9FE;
}

// The lock that makes "no link-local address yet" and the add one step for every helper of the
// host (of the network namespace): a marker address on the loopback interface, added with
// NLM_F_EXCL so that one helper at a time succeeds. Only a process with CAP_NET_ADMIN can add
// it, so no ordinary user can take it first and hold it to block everyone, as they could a file
// anyone may open and flock or an abstract socket name anyone may bind. It has a lifetime of its
// own: should its holder be killed in its few milliseconds, the kernel drops it soon after.
constexpr std::uint32_t kLockAddress = 0x7FFEFEFE; // 127.254.254.254, host order
constexpr unsigned kLockLifetimeSeconds = 3;
constexpr auto kLockWait = std::chrono::milliseconds(3500); // beyond a dropped holder's lifetime
constexpr auto kLockRetry = std::chrono::milliseconds(10);
const std::string kLockLabel = "lo:smlock";

class HostLock {
public:
    HostLock() {
        std::vector<linuxnet::Link> links;
        if ((error_ = linuxnet::DumpLinks(links)) != 0)
            return;
        const auto loopback = std::find_if(links.begin(), links.end(), [](const auto& l) {
            return (l.flags & IFF_LOOPBACK) != 0;
        });
        if (loopback == links.end()) {
            error_ = ENODEV;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            error_ = linuxnet::AddAddress(loopback->index, htonl(kLockAddress), 32, kLockLabel,
                                          kLockLifetimeSeconds);
            if (error_ != EEXIST)
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = EBUSY;
                break;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
        if (error_ == 0)
            index_ = loopback->index;
    }
    ~HostLock() {
        if (index_ != 0)
            linuxnet::DeleteAddress(index_, htonl(kLockAddress), 32, kLockLabel);
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    // 0 when held.
    int Error() const { return error_; }

private:
    unsigned index_ = 0;
    int error_ = 0;
};

// Whether the host has a link-local address on any interface.
int AnyLinkLocal(bool& any) {
    std::vector<linuxnet::Address> addresses;
    if (const int error = linuxnet::DumpAddresses(addresses); error != 0)
        return error;
    any = std::any_of(addresses.begin(), addresses.end(),
                      [](const linuxnet::Address& a) { return IsLinkLocal(a.address); });
    return 0;
}

} // namespace

Session::~Session() {
    if (held_)
        linuxnet::RemoveLinkLocalAlias(held_->index, held_->address, kAliasPrefix, held_->label);
}

std::string Session::Answer(std::string_view message) {
    const auto request = Parse(message);
    if (!request)
        return FormatResult(EINVAL);
    switch (request->kind) {
    case Kind::Add:
        return FormatResult(Add(*request));
    case Kind::Delete:
        return FormatResult(Delete(*request));
    case Kind::Arp:
        return FormatResult(Arp(*request));
    case Kind::Echo: {
        if (const int error = turns_.Take(); error != 0)
            return FormatEcho(EchoResult{false, 0, error});
        const ProbeSlot slot(getuid());
        if (slot.Error() != 0)
            return FormatEcho(EchoResult{false, 0, slot.Error()});
        // On the raw socket only: a caller that may open a ping socket needs no helper.
        return FormatEcho(linuxnet::RawEcho(request->address, request->data, request->timeoutMs));
    }
    }
    return FormatResult(EINVAL);
}

int Session::Add(const Request& request) {
    if (held_)
        return EBUSY;
    int error = 0;
    const auto link = FindLink(request.interfaceIndex, error);
    if (!link)
        return error;
    // Only where the host has no link-local address yet, as the program asks: none on this
    // interface nor on any other.
    bool any = false;
    if ((error = AnyLinkLocal(any)) != 0)
        return error;
    if (any)
        return EEXIST;
    Held held{request.interfaceIndex, request.address, LinkLocalLabel(link->name),
              linuxnet::LinkLocalClaim::Take(request.interfaceIndex, request.address)};
    if (!held.claim.Held())
        return EADDRINUSE;
    // Only an address nobody on the link answers for: our own ARP probe, asking as 0.0.0.0 so
    // that it claims nothing, must go unanswered. Where it cannot be sent, nothing is added.
    error = Probe(*link, request.address, 0);
    if (error == 0)
        return EADDRINUSE;
    if (error != ETIMEDOUT)
        return error;
    // Checked again under the host's lock, so that of helpers asked at once only one adds.
    const HostLock lock;
    if (lock.Error() != 0)
        return lock.Error();
    if ((error = AnyLinkLocal(any)) != 0)
        return error;
    if (any)
        return EEXIST;
    if ((error = linuxnet::AddLinkLocalAlias(held.index, held.address, held.label)) != 0)
        return error;
    held_ = std::move(held);
    return 0;
}

int Session::Delete(const Request& request) {
    int error = 0;
    const auto link = FindLink(request.interfaceIndex, error);
    if (!link)
        return error;
    std::vector<linuxnet::Address> addresses;
    if ((error = linuxnet::DumpAddresses(addresses)) != 0)
        return error;
    const auto entry =
        std::find_if(addresses.begin(), addresses.end(), [&](const linuxnet::Address& a) {
            return a.index == request.interfaceIndex && a.address == request.address;
        });
    if (entry == addresses.end())
        return EADDRNOTAVAIL;
    // Only an address carrying our mark, and only one this session holds or nobody holds: not
    // the administrator's, not another running instance's.
    if (!IsOurLinkLocal(entry->address, entry->prefixLength, entry->label, link->name))
        return EINVAL;
    const bool ours = held_ && held_->index == entry->index && held_->address == entry->address;
    linuxnet::LinkLocalClaim claim;
    if (!ours) {
        claim = linuxnet::LinkLocalClaim::Take(entry->index, entry->address);
        if (!claim.Held())
            return EBUSY;
    }
    error = linuxnet::RemoveLinkLocalAlias(entry->index, entry->address, entry->prefixLength,
                                           entry->label);
    if (ours && (error == 0 || error == EADDRNOTAVAIL))
        held_.reset();
    return error;
}

int Session::Arp(const Request& request) {
    int error = 0;
    const auto link = FindLink(request.interfaceIndex, error);
    if (!link)
        return error;
    // The asking address must be the host's own on that link: the probe tells nobody else's.
    if (request.source != 0) {
        std::vector<linuxnet::Address> addresses;
        if ((error = linuxnet::DumpAddresses(addresses)) != 0)
            return error;
        if (std::none_of(addresses.begin(), addresses.end(), [&](const linuxnet::Address& a) {
                return a.index == request.interfaceIndex && a.address == request.source;
            }))
            return EADDRNOTAVAIL;
    }
    return Probe(*link, request.address, request.source);
}

int Session::Probe(const linuxnet::Link& link, std::uint32_t destination, std::uint32_t source) {
    if (const int error = turns_.Take(); error != 0)
        return error;
    const ProbeSlot slot(getuid());
    if (slot.Error() != 0)
        return slot.Error();
    return linuxnet::ResolveOnLinkWithPacketSocket(link, destination, source);
}

} // namespace seekmark::nethelper
