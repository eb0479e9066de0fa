#pragma once
// The host's own IPv4 configuration and the two link probes: the adapter list, the address
// table, adding and removing a temporary address, an ARP request and an ICMP echo request.
// Addresses are 32-bit values in network byte order (the dotted octets first to last in memory).
// Result codes are 0 for success, else an errno value.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace seekmark {

// One IPv4 address of an adapter, as dotted texts.
struct AdapterAddress {
    std::string address;
    std::string mask;
};

struct Adapter {
    unsigned index = 0;
    std::string name;
    // In the order the host keeps them (primary first); an adapter without IPv4 has the one
    // entry "0.0.0.0" / "0.0.0.0".
    std::vector<AdapterAddress> addresses;
};

struct AdapterList {
    int error = 0; // ENODATA when the host has no adapter besides loopback
    std::vector<Adapter> adapters;
};

struct AddressRow {
    std::uint32_t address = 0;
    unsigned interfaceIndex = 0;
};

struct AddressTable {
    int error = 0;
    std::vector<AddressRow> rows;
};

struct EchoResult {
    // False when no ICMP socket could be opened; then nothing was sent and `error` tells why.
    bool started = false;
    // Replies within the wait: 0 or 1. An ICMP error about the request sent back by another
    // host (a router that cannot deliver it) counts as a reply.
    int replies = 0;
    // Why no reply came (ETIMEDOUT when the wait ran out), or why no socket could be opened.
    int error = 0;
};

class HostNetwork {
public:
    virtual ~HostNetwork() = default;

    // Every adapter except loopback, in interface-index order, each with its IPv4 addresses.
    virtual AdapterList ListAdapters() = 0;
    // Every IPv4 address of the host with the index of its interface, loopback included.
    virtual AddressTable ListIpAddressTable() = 0;

    // Adds `address` with `mask` to the interface as a temporary address (gone when the
    // interface or host restarts), marked as this program's. On success writes a nonzero context
    // into `context`; only that context can remove the address again. Needs CAP_NET_ADMIN, of
    // the program or of its network helper (EPERM when neither has it). EADDRINUSE when the
    // address is taken: another instance holds it, or (where the platform asks the link first, see
    // AddedAfterProbe) a host on the link answers for it.
    virtual int AddAddress(unsigned interfaceIndex, std::uint32_t address, std::uint32_t mask,
                           std::uint32_t& context) = 0;
    // Removes the address added under `context`. A context of 0, one never handed out or one
    // already removed is refused with EINVAL.
    virtual int DeleteAddress(std::uint32_t context) = 0;
    // Whether the address added under `context` was asked for on its link right before it was
    // added, and nobody answered: the platform's add made that check itself. False for a context
    // that names nothing and where the platform adds without asking.
    virtual bool AddedAfterProbe(std::uint32_t /*context*/) { return false; }

    // Asks the local link whether a host holds `destination`, with `source` (one of the host's
    // own addresses, or 0 to let the host choose) as the asking address. 0 when a host answered
    // or the address is the host's own; otherwise why not (ETIMEDOUT or EHOSTUNREACH for no
    // answer, ENETUNREACH for a destination beyond a router, EADDRNOTAVAIL for a source that is
    // not the host's). With CAP_NET_RAW the request goes out itself and an absent host costs one
    // second; without it the kernel's own resolution is watched, which gives up after about
    // three seconds and takes an entry it still holds from earlier as an answer.
    virtual int SendArp(std::uint32_t destination, std::uint32_t source) = 0;
    // SendArp for each of `destinations` at once, where the platform asks about them together:
    // without CAP_NET_RAW of its own, through the network helper, whose requests go out at the
    // user's pace (100 a second) and whose answers are awaited together, so that a set costs
    // about one probe's wait beside its sending time. The results in the order of
    // `destinations`, as SendArp gives them. Empty where the platform does not ask together (it
    // may send the probes itself, or has no helper): then ask each with SendArp.
    virtual std::vector<int> SendArpSet(std::span<const std::uint32_t> /*destinations*/,
                                        std::uint32_t /*source*/) {
        return {};
    }

    // Sends one ICMP echo request carrying `data` on a fresh socket and waits up to
    // `timeoutMs` for its reply.
    virtual EchoResult SendEcho(std::uint32_t destination, std::span<const std::uint8_t> data,
                                int timeoutMs) = 0;

    // Removes every link-local address marked as this program's that no running instance holds
    // (left by one that crashed). 0, or the first failure. A host without such addresses, or a
    // stand-in that never makes any, has nothing to do.
    virtual int RemoveUnownedAddresses() { return 0; }
};

// The host's own network, for the whole process.
HostNetwork& SystemHostNetwork();

} // namespace seekmark
