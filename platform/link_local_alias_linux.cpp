#include <arpa/inet.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/nethelper_protocol.h"
#include "platform/netlink_linux.h"

namespace seekmark::linuxnet {

namespace {

constexpr unsigned kAliasPrefix = 16;

std::uint32_t MetadataAddress() {
    return htonl(0xA9FEA9FEu); // 169.254.169.254
}

// The route that keeps the metadata service's address where it went before the alias: the path
// of the entry that takes it now, for that one address, in the main table. Nothing when the
// alias's prefix route would not take it over: a local address, or a more specific route of the
// main table. 0, or the errno of a lookup that failed otherwise than for want of a way.
int MetadataPin(std::optional<RouteEntry>& pin) {
    pin.reset();
    RouteEntry now;
    const int found = MatchRoute(MetadataAddress(), now);
    if (found == 0) {
        if (now.type == RTN_LOCAL || (now.table == RT_TABLE_MAIN && now.destinationLength > 16))
            return 0;
    } else {
        // No way there (no route, or one that refuses): it stays so.
        switch (found) {
        case ENETUNREACH:
        case EHOSTUNREACH:
            now.type = RTN_UNREACHABLE;
            break;
        case EACCES:
            now.type = RTN_PROHIBIT;
            break;
        case EINVAL:
            now.type = RTN_BLACKHOLE;
            break;
        default:
            return found;
        }
        now.scope = RT_SCOPE_UNIVERSE;
        now.path.clear();
    }
    now.table = RT_TABLE_MAIN;
    now.destination = MetadataAddress();
    now.destinationLength = 32;
    now.protocol = kProgramRouteProtocol;
    now.tos = 0;
    now.priority = 0;
    pin = std::move(now);
    return 0;
}

bool AnyAliasOfOurs() {
    std::vector<Link> links;
    std::vector<Address> addresses;
    if (DumpLinks(links) != 0 || DumpAddresses(addresses) != 0)
        return true; // cannot tell: the routes stay
    return std::any_of(addresses.begin(), addresses.end(), [&](const Address& a) {
        const auto link = std::find_if(links.begin(), links.end(),
                                       [&](const Link& l) { return l.index == a.index; });
        return link != links.end() &&
               nethelper::IsOurLinkLocal(a.address, a.prefixLength, a.label, link->name);
    });
}

} // namespace

int RemoveStrayAliasRoutes() {
    if (AnyAliasOfOurs())
        return 0;
    std::vector<RouteEntry> routes;
    if (const int error = DumpRoutes(RT_TABLE_MAIN, kProgramRouteProtocol, routes); error != 0)
        return error;
    int outcome = 0;
    for (const RouteEntry& route : routes) {
        const int error = DeleteRoute(route);
        if (error != 0 && error != ESRCH && outcome == 0)
            outcome = error;
    }
    return outcome;
}

int AddLinkLocalAlias(unsigned index, std::uint32_t address, const std::string& label) {
    if (const int error = RemoveStrayAliasRoutes(); error != 0)
        return error;
    // The route first, then the address: the metadata service's address never moves, not even
    // for a moment.
    std::optional<RouteEntry> pin;
    if (const int error = MetadataPin(pin); error != 0)
        return error;
    if (pin) {
        const int error = AddRoute(*pin);
        if (error == EEXIST)
            pin.reset(); // a route of the host's own for that address alone: it stays ahead
        else if (error != 0)
            return error;
    }
    const int error = AddAddress(index, address, kAliasPrefix, label);
    if (error != 0 && pin)
        DeleteRoute(*pin);
    return error;
}

int RemoveLinkLocalAlias(unsigned index, std::uint32_t address, unsigned prefixLength,
                         const std::string& label) {
    const int error = DeleteAddress(index, address, prefixLength, label);
    if (error == 0 || error == EADDRNOTAVAIL)
        RemoveStrayAliasRoutes();
    return error;
}

} // namespace seekmark::linuxnet
