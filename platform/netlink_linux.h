#pragma once
// The Linux side of the host network layer: rtnetlink requests (links, addresses, routes,
// neighbours) and the two link probes built on them. Addresses are in network byte order;
// results are 0 or an errno value.

#include <sys/types.h>

#include <cstdint>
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
// The process listening under the abstract `name`, as the kernel tells it (SO_PEERCRED).
struct Listener {
    pid_t pid = 0;
    uid_t uid = 0;
};
// 0, or the errno of connecting to it (ECONNREFUSED: nobody listens; EAGAIN: its queue is full).
int AbstractListener(std::string_view name, Listener& listener);
// Whether process `pid` has CAP_NET_ADMIN in effect; also when that cannot be read.
bool MayHaveNetAdmin(pid_t pid);

// A claim on one of our link-local addresses, held by the process that added the address for as
// long as it holds it: a listening socket bound to a name made of the interface index, the
// address and its own process id in the abstract namespace of the network namespace's local
// sockets. The kernel drops the name when the holder ends, however it ends. Anyone may bind such
// names, so a name counts as a claim only when its holder (SO_PEERCRED) is a process with
// CAP_NET_ADMIN, one that may have added the address: an address nobody such claims belongs to
// no running instance of the program, whoever's it was, and another user's names neither keep
// it alive nor stop anyone from claiming it. A holder takes and closes every connection at once
// (a thread of the claim's), so a name whose queue of connections stays full is no claim either.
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
