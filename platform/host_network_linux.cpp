#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "platform/host_network.h"
#include "platform/nethelper_client.h"
#include "platform/nethelper_protocol.h"
#include "platform/netlink_linux.h"

namespace seekmark {

namespace {

std::string DottedText(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::uint32_t MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0 : htonl(~0u << (32 - std::min(prefixLength, 32u)));
}

// The prefix length of a contiguous mask; -1 for any other.
int PrefixOf(std::uint32_t mask) {
    const std::uint32_t value = ntohl(mask);
    int length = 0;
    while (length < 32 && (value & (0x80000000u >> length)) != 0)
        ++length;
    return MaskOf(static_cast<unsigned>(length)) == mask ? length : -1;
}

// What a process without the capability gets from the kernel.
bool IsRefusedForPrivilege(int error) {
    return error == EPERM || error == EACCES;
}

bool IsUsableDestination(std::uint32_t address) {
    const std::uint32_t value = ntohl(address);
    return value != 0 && value != 0xFFFFFFFFu && (value >> 28) != 0xE;
}

class LinuxHostNetwork final : public HostNetwork {
public:
    AdapterList ListAdapters() override {
        AdapterList list;
        std::vector<linuxnet::Link> links;
        std::vector<linuxnet::Address> addresses;
        if ((list.error = linuxnet::DumpLinks(links)) != 0)
            return list;
        if ((list.error = linuxnet::DumpAddresses(addresses)) != 0)
            return list;
        for (const auto& link : links) {
            if (link.flags & IFF_LOOPBACK)
                continue;
            Adapter adapter;
            adapter.index = link.index;
            adapter.name = link.name;
            for (const auto& entry : addresses) {
                if (entry.index == link.index)
                    adapter.addresses.push_back(
                        {DottedText(entry.address), DottedText(MaskOf(entry.prefixLength))});
            }
            if (adapter.addresses.empty())
                adapter.addresses.push_back({"0.0.0.0", "0.0.0.0"});
            list.adapters.push_back(std::move(adapter));
        }
        if (list.adapters.empty())
            list.error = ENODATA;
        return list;
    }

    AddressTable ListIpAddressTable() override {
        AddressTable table;
        std::vector<linuxnet::Address> addresses;
        if ((table.error = linuxnet::DumpAddresses(addresses)) != 0)
            return table;
        for (const auto& entry : addresses)
            table.rows.push_back({entry.address, entry.index});
        return table;
    }

    int AddAddress(unsigned interfaceIndex, std::uint32_t address, std::uint32_t mask,
                   std::uint32_t& context) override {
        const int prefix = PrefixOf(mask);
        if (prefix <= 0 || !IsUsableDestination(address))
            return EINVAL;
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(interfaceIndex, name) == nullptr)
            return ENODEV;
        Added added;
        added.index = interfaceIndex;
        added.address = address;
        added.prefixLength = static_cast<unsigned>(prefix);
        added.label = nethelper::LinkLocalLabel(name);
        int result = EPERM;
        // Our link-local alias goes through the helper, which holds the capability the program
        // never has, and removes the address by itself should the program die. Only where there
        // is no capable helper does the program try itself (it may run as root).
        if (nethelper::IsAliasAddress(address) && prefix == 16) {
            if (const auto answer =
                    nethelper::Ask({nethelper::Kind::Add, interfaceIndex, address, 0, 0, {}, {}});
                answer && !IsRefusedForPrivilege(*answer)) {
                result = *answer;
                added.throughHelper = true;
            }
        }
        if (!added.throughHelper) {
            // Whoever adds the address holds its claim, so that no other instance's start-up
            // takes it for a leftover.
            added.claim = linuxnet::LinkLocalClaim::Take(interfaceIndex, address);
            if (!added.claim.Held())
                return EADDRINUSE;
            result = IsOurAlias(added)
                         ? linuxnet::AddLinkLocalAlias(added.index, added.address, added.label)
                         : linuxnet::AddAddress(added.index, added.address, added.prefixLength,
                                                added.label);
        }
        if (result != 0)
            return result;
        const std::lock_guard lock(mutex_);
        do
            ++lastContext_;
        while (lastContext_ == 0 || added_.count(lastContext_) != 0);
        added_[lastContext_] = std::move(added);
        context = lastContext_;
        return 0;
    }

    int DeleteAddress(std::uint32_t context) override {
        const std::lock_guard lock(mutex_);
        const auto found = added_.find(context);
        if (found == added_.end())
            return EINVAL;
        Added& added = found->second;
        std::optional<int> result;
        if (added.throughHelper)
            result =
                nethelper::Ask({nethelper::Kind::Delete, added.index, added.address, 0, 0, {}, {}});
        if (!result) {
            // A helper that went away took its address with it, or left it unclaimed; either
            // way the program may try itself.
            result = IsOurAlias(added)
                         ? linuxnet::RemoveLinkLocalAlias(added.index, added.address,
                                                          added.prefixLength, added.label)
                         : linuxnet::DeleteAddress(added.index, added.address, added.prefixLength,
                                                   added.label);
        }
        // Once the address is gone, by this call or otherwise, its context names nothing.
        if (*result == 0 || *result == EADDRNOTAVAIL || *result == ENODEV)
            added_.erase(found);
        return *result;
    }

    bool AddedAfterProbe(std::uint32_t context) override {
        const std::lock_guard lock(mutex_);
        const auto found = added_.find(context);
        // The helper adds only an address its own probe, asking as 0.0.0.0, found unanswered.
        return found != added_.end() && found->second.throughHelper;
    }

    int RemoveUnownedAddresses() override {
        std::vector<linuxnet::Link> links;
        std::vector<linuxnet::Address> addresses;
        if (const int result = linuxnet::DumpLinks(links); result != 0)
            return result;
        if (const int result = linuxnet::DumpAddresses(addresses); result != 0)
            return result;
        int outcome = 0;
        for (const auto& entry : addresses) {
            const auto link =
                std::find_if(links.begin(), links.end(),
                             [&](const linuxnet::Link& l) { return l.index == entry.index; });
            if (link == links.end() || !nethelper::IsOurLinkLocal(entry.address, entry.prefixLength,
                                                                  entry.label, link->name))
                continue;
            // A claim that can be taken has no holder: whoever added the address has ended.
            auto claim = linuxnet::LinkLocalClaim::Take(entry.index, entry.address);
            if (!claim.Held())
                continue;
            int result = linuxnet::RemoveLinkLocalAlias(entry.index, entry.address,
                                                        entry.prefixLength, entry.label);
            if (IsRefusedForPrivilege(result)) {
                claim.Release(); // the helper takes the claim itself while it removes
                if (nethelper::IsAliasAddress(entry.address)) {
                    if (const auto answer = nethelper::Ask(
                            {nethelper::Kind::Delete, entry.index, entry.address, 0, 0, {}, {}}))
                        result = *answer;
                }
            }
            if (result != 0 && outcome == 0)
                outcome = result;
        }
        return outcome;
    }

    int SendArp(std::uint32_t destination, std::uint32_t source) override {
        HostLinks host;
        if (const int result = host.Read(); result != 0)
            return result;
        const ArpTarget target = TargetOf(host, destination, source);
        if (!target.link)
            return target.result;
        const linuxnet::Link& link = *target.link;
        const int result =
            linuxnet::ResolveOnLinkWithPacketSocket(link, destination, target.sender);
        if (!IsRefusedForPrivilege(result))
            return result;
        if (const auto answer = nethelper::Ask(
                {nethelper::Kind::Arp, link.index, destination, target.sender, 0, {}, {}});
            answer && !IsRefusedForPrivilege(*answer))
            return *answer;
        return linuxnet::ResolveOnLinkThroughNeighbourTable(link, destination, target.sender);
    }

    std::vector<int> SendArpSet(std::span<const std::uint32_t> destinations,
                                std::uint32_t source) override {
        // Together only through the helper: a program that may send the requests itself sends
        // each on its own, at once.
        if (destinations.empty() || linuxnet::MayOpenPacketSocket())
            return {};
        HostLinks host;
        if (const int result = host.Read(); result != 0)
            return std::vector<int>(destinations.size(), result);
        std::vector<int> results(destinations.size(), 0);
        // The destinations to ask on each link, as each asking address, each once; and where
        // each destination's answer will be.
        using Where = std::pair<unsigned, std::uint32_t>;
        std::map<Where, std::vector<std::uint32_t>> asks;
        std::vector<std::optional<std::pair<Where, std::size_t>>> places(destinations.size());
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            const ArpTarget target = TargetOf(host, destinations[i], source);
            if (!target.link) {
                results[i] = target.result;
                continue;
            }
            const Where where{target.link->index, target.sender};
            auto& ask = asks[where];
            const auto at = std::find(ask.begin(), ask.end(), destinations[i]);
            places[i] = {where, static_cast<std::size_t>(at - ask.begin())};
            if (at == ask.end())
                ask.push_back(destinations[i]);
        }
        std::map<Where, std::vector<int>> answers;
        for (const auto& [where, asked] : asks) {
            auto answer = nethelper::AskArpSet(where.first, where.second, asked);
            // No helper, or one without the capability: each is asked on its own.
            if (!answer || answer->size() != asked.size() ||
                std::any_of(answer->begin(), answer->end(), IsRefusedForPrivilege))
                return {};
            answers[where] = std::move(*answer);
        }
        for (std::size_t i = 0; i < destinations.size(); ++i)
            if (places[i])
                results[i] = answers[places[i]->first][places[i]->second];
        return results;
    }

    EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t> data,
                        int timeoutMs) override {
        const EchoResult result = linuxnet::Echo(destination, data, timeoutMs);
        if (result.started || !IsRefusedForPrivilege(result.error) ||
            data.size() > nethelper::kMaxEchoData || timeoutMs < 1 ||
            timeoutMs > nethelper::kMaxEchoTimeoutMs)
            return result;
        // Neither a ping socket nor a raw one: the helper's raw socket, where it has one.
        nethelper::Request request{nethelper::Kind::Echo, 0, destination, 0, timeoutMs, {}, {}};
        request.data.assign(data.begin(), data.end());
        if (const auto answer = nethelper::AskEcho(request); answer && answer->started)
            return *answer;
        return result;
    }

private:
    // The host's addresses and links as an ARP probe's checks need them.
    struct HostLinks {
        std::vector<linuxnet::Address> addresses;
        std::vector<linuxnet::Link> links;
        int Read() {
            if (const int result = linuxnet::DumpAddresses(addresses); result != 0)
                return result;
            return linuxnet::DumpLinks(links);
        }
    };
    // Where an ARP probe of a destination goes: the link and the asking address, or (without a
    // link) SendArp's result without asking.
    struct ArpTarget {
        int result = 0;
        const linuxnet::Link* link = nullptr;
        std::uint32_t sender = 0;
    };
    static ArpTarget TargetOf(const HostLinks& host, std::uint32_t destination,
                              std::uint32_t source);

    struct Added;
    // An address the program adds as its link-local alias, with the route that keeps the
    // metadata service's address on its path (linuxnet::AddLinkLocalAlias).
    static bool IsOurAlias(const Added& added);

    struct Added {
        unsigned index = 0;
        std::uint32_t address = 0;
        unsigned prefixLength = 0;
        std::string label;
        bool throughHelper = false;
        linuxnet::LinkLocalClaim claim; // held while the program itself holds the address
    };

    std::mutex mutex_;
    std::uint32_t lastContext_ = 0;
    std::map<std::uint32_t, Added> added_;
};

LinuxHostNetwork::ArpTarget
LinuxHostNetwork::TargetOf(const HostLinks& host, std::uint32_t destination, std::uint32_t source) {
    if (!IsUsableDestination(destination))
        return {EINVAL};
    const auto& addresses = host.addresses;
    const auto own = [&](std::uint32_t address) {
        return std::find_if(addresses.begin(), addresses.end(),
                            [&](const linuxnet::Address& a) { return a.address == address; });
    };
    // The host never asks the wire for its own address; it is in use all the same.
    if (own(destination) != addresses.end())
        return {0};
    const auto sourceEntry = own(source);
    if (source != 0 && sourceEntry == addresses.end())
        return {EADDRNOTAVAIL};

    unsigned index = 0;
    linuxnet::Route route;
    if (linuxnet::LookupRoute(destination, route) == 0) {
        if (route.type == RTN_LOCAL)
            return {0};
        if (route.type != RTN_UNICAST)
            return {ENETUNREACH};
        if (route.gateway != 0)
            return {ENETUNREACH}; // beyond a router: no answer can come from the link
        index = route.outputIndex;
    } else if (sourceEntry != addresses.end()) {
        index = sourceEntry->index; // no route: ask on the link holding the source
    } else {
        return {ENETUNREACH};
    }
    const auto link = std::find_if(host.links.begin(), host.links.end(),
                                   [&](const linuxnet::Link& l) { return l.index == index; });
    if (link == host.links.end() || (link->flags & IFF_LOOPBACK))
        return {ENETUNREACH};

    std::uint32_t sender = source;
    if (sender == 0) {
        const auto first =
            std::find_if(addresses.begin(), addresses.end(),
                         [&](const linuxnet::Address& a) { return a.index == index; });
        if (first != addresses.end())
            sender = first->address;
    }
    return {0, &*link, sender};
}

bool LinuxHostNetwork::IsOurAlias(const Added& added) {
    return nethelper::IsAliasAddress(added.address) && added.prefixLength == 16;
}

} // namespace

HostNetwork& SystemHostNetwork() {
    static LinuxHostNetwork network;
    return network;
}

} // namespace seekmark
