#pragma once
// The Linux side of the host network layer: rtnetlink requests (links, addresses, routes,
// neighbours) and the two link probes built on them. Addresses are in network byte order;
// results are 0 or an errno value.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host_network.h"

namespace seekmark::linuxnet {

// Closes the descriptor it was given (when valid) at the end of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct Link {
    unsigned index = 0;
    std::string name;
    unsigned flags = 0;      // IFF_*
    unsigned short type = 0; // ARPHRD_*
    std::vector<std::uint8_t> hardwareAddress;
    std::vector<std::uint8_t> broadcastAddress;
};

struct Address {
    unsigned index = 0;
    std::uint32_t address = 0;
    unsigned prefixLength = 0;
    std::string label;
};

struct Route {
    unsigned type = 0; // RTN_*
    unsigned outputIndex = 0;
    std::uint32_t gateway = 0;
    std::uint32_t preferredSource = 0;
};

// Both sorted by interface index; the kernel's order within an interface is kept.
int DumpLinks(std::vector<Link>& links);
int DumpAddresses(std::vector<Address>& addresses);

// `label` is at most 15 characters (ERANGE otherwise). EEXIST when the address is there already.
// With a lifetime, the kernel removes the address by itself once it has passed.
int AddAddress(unsigned index, std::uint32_t address, unsigned prefixLength,
               const std::string& label, unsigned lifetimeSeconds = 0);
int DeleteAddress(unsigned index, std::uint32_t address, unsigned prefixLength,
                  const std::string& label);

// The route the host would use towards `destination`.
int LookupRoute(std::uint32_t destination, Route& route);

// One IPv4 route as the routing tables hold it: where it goes (the kernel's own attributes for
// the path: gateway, device, next hops, metrics), kept as given so that the same path can be
// added again under another destination.
struct RouteEntry {
    unsigned table = 0; // RT_TABLE_*, or any other table's number
    std::uint32_t destination = 0;
    unsigned destinationLength = 0;
    unsigned type = 0;     // RTN_*
    unsigned scope = 0;    // RT_SCOPE_*
    unsigned protocol = 0; // RTPROT_*, or a number of the program that made it
    unsigned tos = 0;
    unsigned flags = 0; // RTNH_F_*
    std::uint32_t priority = 0;
    // The attributes that describe the path (RTA_OIF, RTA_GATEWAY, RTA_PREFSRC, RTA_MULTIPATH,
    // RTA_NH_ID, RTA_VIA, RTA_ENCAP*, RTA_METRICS, RTA_FLOW), each type with its value.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> path;
};
// The entry of the routing tables the host's lookup for `destination` matches (as `ip route get
// fibmatch` shows it); ENETUNREACH when none does.
int MatchRoute(std::uint32_t destination, RouteEntry& entry);
// Adds the route, failing with EEXIST when one with its table, destination, length, tos and
// priority is there.
int AddRoute(const RouteEntry& entry);
// Removes the route with the entry's table, destination, length, tos, priority and protocol.
int DeleteRoute(const RouteEntry& entry);
// The routes of `table` made by `protocol`; none (and 0) when the table does not exist.
int DumpRoutes(unsigned table, unsigned protocol, std::vector<RouteEntry>& routes);

// The NUD_* state of the neighbour entry for `address` on interface `index`; 0 when there is
// no entry.
int NeighbourState(unsigned index, std::uint32_t address, unsigned& state);

// Whether `address` is one of the host's own.
bool IsOwnAddress(std::uint32_t address);

// The ARP request for `destination` on `link`, asking as `source` (0: 0.0.0.0), sent on a packet
// socket. 0 when a host answered; EPERM or EACCES when the process may not open the socket
// (CAP_NET_RAW); EOPNOTSUPP for a link without ARP, ENETDOWN for one that is down.
int ResolveOnLinkWithPacketSocket(const Link& link, std::uint32_t destination,
                                  std::uint32_t source);
// ARP requests for each of `destinations` (different addresses) on `link`, asking as `source`,
// from one packet socket: each sent once, then once more where no answer came within a few
// hundred milliseconds, each frame when `pace` returns 0 (it may wait; anything else ends the
// sending), their answers taken as they come until a little under a second after the last frame.
// `results` gets one value for each destination: 0 answered, ETIMEDOUT its requests went
// unanswered, else why none went (pace's answer, the send's errno). Returns 0, or why none could
// be asked (as ResolveOnLinkWithPacketSocket; then `results` is empty).
int ResolveSetOnLinkWithPacketSocket(const Link& link, std::span<const std::uint32_t> destinations,
                                     std::uint32_t source, const std::function<int()>& pace,
                                     std::vector<int>& results);
// Whether this process may open the packet socket the ARP probes are sent on (CAP_NET_RAW).
bool MayOpenPacketSocket();
// The same without any privilege: makes the kernel resolve the address and watches its
// neighbour entry.
int ResolveOnLinkThroughNeighbourTable(const Link& link, std::uint32_t destination,
                                       std::uint32_t source);

// One ICMP echo request on a fresh datagram ("ping") socket, or a raw socket where those are
// not allowed. Not started (EACCES or EPERM) when neither may be opened.
EchoResult Echo(std::uint32_t destination, std::span<const std::uint8_t> data, int timeoutMs);
// The same on a raw socket only (CAP_NET_RAW).
EchoResult RawEcho(std::uint32_t destination, std::span<const std::uint8_t> data, int timeoutMs);

// The names starting with `prefix` that sockets of this network namespace are bound to in the
// abstract namespace of local sockets (read from /proc/thread-self/net/unix: the calling thread's
// network namespace), each once.
std::vector<std::string> BoundAbstractNames(std::string_view prefix);
// How many local sockets of this network namespace bound to an abstract name that starts with
// `prefix` the kernel records as made by user `uid` (sock_diag); 0 or an errno.
int CountOwnedAbstractSockets(std::string_view prefix, uid_t uid, int& count);
// Whether process `pid` is alive and has CAP_NET_ADMIN in effect in this process's user
// namespace (taken as so when it is alive but its state is hidden from us).
bool HoldsNetAdmin(pid_t pid);

// Our link-local alias: `address`/16 with `label` on interface `index`. Its prefix route takes
// all of 169.254.0.0/16 onto that interface, which would move the host's route to the metadata
// service's address (169.254.169.254, which cloud hosts reach through their default gateway) onto
// the alias's link. So before the address goes in, that address gets a route of its own along the
// path the host used for it until then (or an unreachable one where it had none), marked with
// kProgramRouteProtocol; where a more specific route already takes it, nothing is added. Routes of
// that mark in the main table left by an alias that is gone are removed first. 0 or the errno of
// the step that failed (nothing stays added then).
inline constexpr unsigned kProgramRouteProtocol = 169; // marks the routes the program makes
int AddLinkLocalAlias(unsigned index, std::uint32_t address, const std::string& label);
// Removes the alias, and the routes added with it once no alias of ours is left on the host.
int RemoveLinkLocalAlias(unsigned index, std::uint32_t address, unsigned prefixLength,
                         const std::string& label);
// Removes the routes added with an alias once no address of ours (IsOurLinkLocal) is left.
int RemoveStrayAliasRoutes();

// A claim on one of our link-local addresses, held by the process that added the address for as
// long as it holds it: a listening socket bound to a name made of the interface index, the
// address and its own process id in the abstract namespace of the network namespace's local
// sockets. The kernel drops the name when the last holder of the socket ends. Anyone may bind
// such names, and a socket can outlive its maker in another process, so a name counts as a claim
// only while the process that made it (SO_PEERCRED names it) is alive, holds CAP_NET_ADMIN in our
// user namespace (it may have added the address), and answers a connection itself (the kernel
// sends its credentials with the answer, SCM_CREDENTIALS): an address nobody such claims belongs
// to no running instance of the program, whoever's it was, and another user's names neither keep
// it alive nor stop anyone from claiming it. A holder answers and closes every connection at
// once (a thread of the claim's), so a name whose queue of connections stays full is no claim.
class LinkLocalClaim {
public:
    LinkLocalClaim() = default;
    ~LinkLocalClaim();
    LinkLocalClaim(LinkLocalClaim&& other) noexcept;
    LinkLocalClaim& operator=(LinkLocalClaim&& other) noexcept;
    LinkLocalClaim(const LinkLocalClaim&) = delete;
    LinkLocalClaim& operator=(const LinkLocalClaim&) = delete;

    // A held claim, or an empty one when another process holds the name (or no socket could be
    // made).
    static LinkLocalClaim Take(unsigned index, std::uint32_t address);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
    int stop_ = -1;     // written to end the drain
    std::thread drain_; // takes and closes the connections of those who check the claim
};

} // namespace seekmark::linuxnet
