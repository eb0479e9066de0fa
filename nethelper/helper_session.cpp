#include "nethelper/helper_session.h"

#include "nethelper/host_lock.h"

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

// Whether the host has a link-local address on any interface.
int AnyLinkLocal(bool& any) {
    std::vector<linuxnet::Address> addresses;
    if (const int error = linuxnet::DumpAddresses(addresses); error != 0)
        return error;
    any = std::any_of(addresses.begin(), addresses.end(),
                      [](const linuxnet::Address& a) { return IsLinkLocal(a.address); });
    return 0;
}

// How many link-local addresses the host has, on all interfaces; -1 when that cannot be read.
int CountLinkLocal() {
    std::vector<linuxnet::Address> addresses;
    if (linuxnet::DumpAddresses(addresses) != 0)
        return -1;
    return static_cast<int>(
        std::count_if(addresses.begin(), addresses.end(),
                      [](const linuxnet::Address& a) { return IsLinkLocal(a.address); }));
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
    case Kind::ArpSet:
        return ArpSet(*request);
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
    // A helper held up beyond the lock's life may have added one meanwhile: then ours goes.
    if (CountLinkLocal() > 1) {
        linuxnet::RemoveLinkLocalAlias(held.index, held.address, kAliasPrefix, held.label);
        return EEXIST;
    }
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

std::optional<linuxnet::Link> Session::ProbeLink(const Request& request, int& error) {
    auto link = FindLink(request.interfaceIndex, error);
    if (!link)
        return std::nullopt;
    // The asking address must be the host's own on that link: the probe tells nobody else's.
    if (request.source != 0) {
        std::vector<linuxnet::Address> addresses;
        if ((error = linuxnet::DumpAddresses(addresses)) != 0)
            return std::nullopt;
        if (std::none_of(addresses.begin(), addresses.end(), [&](const linuxnet::Address& a) {
                return a.index == request.interfaceIndex && a.address == request.source;
            })) {
            error = EADDRNOTAVAIL;
            return std::nullopt;
        }
    }
    return link;
}

int Session::Arp(const Request& request) {
    int error = 0;
    const auto link = ProbeLink(request, error);
    if (!link)
        return error;
    return Probe(*link, request.address, request.source);
}

std::string Session::ArpSet(const Request& request) {
    int error = 0;
    const auto link = ProbeLink(request, error);
    if (!link)
        return FormatResult(error);
    // One of the user's probes under way, however many destinations it asks about; each
    // request it sends takes a turn of the user's pace.
    const ProbeSlot slot(getuid());
    if (slot.Error() != 0)
        return FormatResult(slot.Error());
    using Clock = std::chrono::steady_clock;
    const auto sendBy =
        Clock::now() + std::chrono::milliseconds(ProbeSetSendingMs(request.destinations.size()));
    const auto pace = [&] {
        for (;;) {
            if (Clock::now() >= sendBy)
                return ETIME;
            // The user's turns of the coming second all booked by other helpers: a turn later.
            const int taken = turns_.Take();
            if (taken != EAGAIN)
                return taken;
            std::this_thread::sleep_for(std::chrono::milliseconds(kProbeTurnMs));
        }
    };
    std::vector<int> results;
    if ((error = linuxnet::ResolveSetOnLinkWithPacketSocket(*link, request.destinations,
                                                            request.source, pace, results)) != 0)
        return FormatResult(error);
    return FormatProbeSet(results);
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
