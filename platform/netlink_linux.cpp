/*
 * Talks rtnetlink to the kernel to list links, IPv4 addresses, routes and neighbours, and to add
 * or remove addresses and routes. Request lays out one message, each piece padded to four bytes;
 * RouteSocket sends it and reads the replies that carry its sequence number until the kernel's
 * acknowledgement or end of dump, handing every other reply to a visitor. Dump repeats a whole
 * dump when the kernel flags it as disturbed, calling the caller's reset before each attempt so
 * that only one attempt's results remain. Every public function opens its own socket and reports 0
 * or an errno.
 */
#include "platform/netlink_linux.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace seekmark::linuxnet {

namespace {

// Rounds up to the next multiple of four, the netlink alignment: 5 gives 8, 8 stays 8, 0 stays 0.
constexpr std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Copies a kernel structure out of a byte stream; netlink gives no alignment guarantee for the
// types read here beyond four bytes, and a copy sidesteps the question.
template <typename T> bool ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset, T& out) {
    // The offset is checked against the size first, so that `bytes.size() - offset` cannot wrap
    // below zero.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// A request under construction: the netlink header, the family's fixed header, attributes.
class Request {
public:
    // Only type and flags are known here; nlmsg_len and nlmsg_seq are written by Finish, which
    // must run before the bytes are sent.
    Request(std::uint16_t type, std::uint16_t flags) : bytes_(sizeof(nlmsghdr)) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        header.nlmsg_flags = flags;
        std::memcpy(bytes_.data(), &header, sizeof header);
    }

    // The family's fixed header has to be appended first, right after the netlink header, because
    // the kernel reads it at the start of the payload.
    template <typename T> void AppendHeader(const T& fixed) { Append(&fixed, sizeof fixed); }

    // rta_len counts the four-byte attribute header and the value but not the padding: a label of
    // "eth0:sm" with its NUL gives rta_len 12, and an 11-byte value gives rta_len 15 but takes 16
    // bytes.
    void AppendAttribute(std::uint16_t type, const void* data, std::size_t length) {
        rtattr attribute{};
        attribute.rta_len = static_cast<unsigned short>(sizeof(rtattr) + length);
        attribute.rta_type = type;
        Append(&attribute, sizeof attribute); // four bytes: no padding between it and the value
        Append(data, length);
    }

    void AppendAddress(std::uint16_t type, std::uint32_t address) {
        AppendAttribute(type, &address, sizeof address);
    }

    // The length includes the padding after the last attribute. The span points into bytes_, so it
    // is valid only while this Request lives and is not appended to.
    std::span<const std::uint8_t> Finish(std::uint32_t sequence) {
        nlmsghdr header{};
        std::memcpy(&header, bytes_.data(), sizeof header);
        header.nlmsg_len = static_cast<std::uint32_t>(bytes_.size());
        header.nlmsg_seq = sequence;
        std::memcpy(bytes_.data(), &header, sizeof header);
        return bytes_;
    }

private:
    // Each piece is padded to four bytes, so the next one starts aligned without the caller
    // tracking it.
    void Append(const void* data, std::size_t length) {
        // Grown first, then copied: the padding comes zeroed from resize.
        const std::size_t at = bytes_.size();
        bytes_.resize(Align4(at + length));
        if (length != 0)
            std::memcpy(bytes_.data() + at, data, length);
    }

    std::vector<std::uint8_t> bytes_;
};

// Calls `visit(type, payload)` for every attribute in `bytes`.
void ForEachAttribute(std::span<const std::uint8_t> bytes,
                      const std::function<void(unsigned, std::span<const std::uint8_t>)>& visit) {
    // Stops at the first attribute whose length is shorter than its own header or runs past the
    // end; fewer than four bytes left also ends the walk, through ReadAt.
    std::size_t offset = 0;
    rtattr attribute{};
    while (ReadAt(bytes, offset, attribute)) {
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > bytes.size() - offset)
            return;
        visit(attribute.rta_type,
              bytes.subspan(offset + sizeof(rtattr), attribute.rta_len - sizeof(rtattr)));
        // Advances by the padded length; if the padding of the last attribute runs past the end,
        // the next ReadAt fails and the loop ends.
        offset += Align4(attribute.rta_len);
    }
}

// Gives 0 unless the payload is exactly four bytes. The bytes are copied as they are, so an
// address stays in network byte order.
std::uint32_t AddressValue(std::span<const std::uint8_t> payload) {
    std::uint32_t value = 0;
    if (payload.size() == sizeof value)
        std::memcpy(&value, payload.data(), sizeof value);
    return value;
}

std::uint32_t U32Value(std::span<const std::uint8_t> payload) {
    return AddressValue(payload);
}

// Cuts at the first NUL; a payload without one keeps all its bytes.
std::string TextValue(std::span<const std::uint8_t> payload) {
    std::string text(payload.begin(), payload.end());
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

using MessageVisitor = std::function<void(std::uint16_t type, std::span<const std::uint8_t>)>;

// One netlink route socket. A failure while setting it up is kept in error_ and returned by every
// Transact instead of being thrown.
class RouteSocket {
public:
    // `strict`: the kernel checks a dump request whole and filters by what it names (a table,
    // a protocol) instead of giving everything.
    explicit RouteSocket(bool strict = false) {
        fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        // A kernel answer never takes long; the limit only keeps a lost one from hanging the
        // caller.
        timeval limit{};
        // A receive that hits this two-second limit fails with EAGAIN, which Transact reports as
        // ETIMEDOUT.
        limit.tv_sec = 2;
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // nl_pid stays 0, so the kernel picks the socket's port.
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            error_ = errno;
        const int on = 1;
        // The strict check is only asked for when the bind worked; if the kernel refuses the
        // option, every transaction on this socket fails with that errno.
        if (strict && error_ == 0 &&
            setsockopt(fd_, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on) != 0)
            error_ = errno;
    }
    ~RouteSocket() {
        if (fd_ >= 0)
            close(fd_);
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Sends `request` and hands each answer message (other than the acknowledgement) to
    // `visit`. Returns 0, the errno the kernel reported, or EINTR when a dump was disturbed by
    // a change and should be repeated.
    int Transact(Request& request, const MessageVisitor& visit) {
        if (error_ != 0)
            return error_;
        // A fresh sequence number for each transaction lets the loop below skip late replies to an
        // earlier one on the same socket.
        const std::uint32_t sequence = ++sequence_;
        const auto bytes = request.Finish(sequence);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                   sizeof kernel) < 0)
            return errno;

        bool interrupted = false;
        for (;;) {
            // Peeking with MSG_TRUNC gives the full size of the next datagram without taking it,
            // so the buffer can be made large enough to receive it whole.
            const ssize_t pending = recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
            if (pending < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            }
            // At least 4096 bytes, so small replies do not make the buffer shrink and grow again.
            buffer_.resize(std::max<std::size_t>(static_cast<std::size_t>(pending), 4096));
            const ssize_t received = recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            const std::span<const std::uint8_t> batch(buffer_.data(),
                                                      static_cast<std::size_t>(received));
            std::size_t offset = 0;
            nlmsghdr header{};
            while (ReadAt(batch, offset, header)) {
                // A header claiming less than itself or more than the bytes left makes the rest of
                // the batch unreadable, so the whole transaction fails with EPROTO.
                if (header.nlmsg_len < sizeof header || header.nlmsg_len > batch.size() - offset)
                    return EPROTO;
                const auto payload = batch.subspan(offset + Align4(sizeof header),
                                                   header.nlmsg_len - Align4(sizeof header));
                // Advanced before the sequence check, so skipped messages still move the walk on.
                offset += Align4(header.nlmsg_len);
                if (header.nlmsg_seq != sequence)
                    continue;
                // The flag is kept across batches and reported only at the end; the visitor still
                // sees every message, and Dump discards them through its reset.
                if (header.nlmsg_flags & NLM_F_DUMP_INTR)
                    interrupted = true;
                if (header.nlmsg_type == NLMSG_ERROR) {
                    nlmsgerr failure{};
                    if (!ReadAt(payload, 0, failure))
                        return EPROTO;
                    // An error of 0 is the acknowledgement NLM_F_ACK asked for; a failure arrives
                    // negated, so -EEXIST becomes EEXIST.
                    return failure.error < 0 ? -failure.error : (interrupted ? EINTR : 0);
                }
                if (header.nlmsg_type == NLMSG_DONE) {
                    // NLMSG_DONE ends a dump; its payload may hold a negative errno for a dump
                    // that failed part way.
                    int status = 0;
                    if (ReadAt(payload, 0, status) && status < 0)
                        return -status;
                    return interrupted ? EINTR : 0;
                }
                if (header.nlmsg_type == NLMSG_NOOP)
                    continue;
                // An empty visitor is allowed: Acknowledged passes none by default and the replies
                // are then only read past.
                if (visit)
                    visit(header.nlmsg_type, payload);
            }
        }
    }

private:
    int fd_ = -1;
    int error_ = 0;
    std::uint32_t sequence_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Runs a dump, starting again (a few times) when a concurrent change disturbed it.
int Dump(const std::function<Request()>& makeRequest, const std::function<void()>& reset,
         const MessageVisitor& visit, bool strict = false) {
    // One socket serves every attempt; each attempt gets its own sequence number from Transact.
    RouteSocket socket(strict);
    int result = EINTR;
    // At most four attempts. If all four are disturbed the result is EINTR and the caller's vector
    // holds the last attempt's results.
    for (int attempt = 0; attempt < 4 && result == EINTR; ++attempt) {
        // Reset runs before every attempt, so entries from a disturbed dump are never mixed with
        // those of the next.
        reset();
        Request request = makeRequest();
        result = socket.Transact(request, visit);
    }
    return result;
}

// For single requests: a fresh non-strict socket each call, and the reply messages, if any, go to
// `visit`.
int Acknowledged(Request& request, const MessageVisitor& visit = {}) {
    RouteSocket socket;
    return socket.Transact(request, visit);
}

Request AddressRequest(std::uint16_t type, std::uint16_t flags, unsigned index,
                       std::uint32_t address, unsigned prefixLength, const std::string& label) {
    Request request(type, flags);
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    header.ifa_prefixlen = static_cast<unsigned char>(prefixLength);
    header.ifa_index = index;
    // A link-local address must not become the source of traffic beyond the link.
    const bool linkLocal = (ntohl(address) >> 16) == 0xA9FE;
    header.ifa_scope = linkLocal ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
    request.AppendHeader(header);
    request.AppendAddress(IFA_LOCAL, address);
    request.AppendAddress(IFA_ADDRESS, address);
    if (type == RTM_NEWADDR && prefixLength < 31) {
        const std::uint32_t hostMask = prefixLength == 0 ? ~0u : (1u << (32 - prefixLength)) - 1;
        request.AppendAddress(IFA_BROADCAST, htonl(ntohl(address) | hostMask));
    }
    // The label goes with its terminating NUL, hence one byte more than its size.
    request.AppendAttribute(IFA_LABEL, label.c_str(), label.size() + 1);
    return request;
}

// The attributes of a route that say where it goes, as opposed to which route it is.
bool IsPathAttribute(unsigned type) {
    switch (type) {
    case RTA_OIF:
    case RTA_GATEWAY:
    case RTA_PREFSRC:
    case RTA_MULTIPATH:
    case RTA_NH_ID:
    case RTA_VIA:
    case RTA_ENCAP_TYPE:
    case RTA_ENCAP:
    case RTA_METRICS:
    case RTA_FLOW:
        return true;
    default:
        return false;
    }
}

// Returns false, leaving `entry` untouched, for a short payload or a family other than IPv4.
// RTA_TABLE, when present, overrides rtm_table, whose eight bits cannot hold tables from 256 up.
// Of the flags only RTNH_F_ONLINK is kept.
bool ReadRoute(std::span<const std::uint8_t> payload, RouteEntry& entry) {
    rtmsg header{};
    if (!ReadAt(payload, 0, header) || header.rtm_family != AF_INET)
        return false;
    entry = RouteEntry{};
    entry.table = header.rtm_table;
    entry.destinationLength = header.rtm_dst_len;
    entry.type = header.rtm_type;
    entry.scope = header.rtm_scope;
    entry.protocol = header.rtm_protocol;
    entry.tos = header.rtm_tos;
    entry.flags = header.rtm_flags & RTNH_F_ONLINK;
    ForEachAttribute(payload.subspan(Align4(sizeof header)),
                     [&](unsigned attribute, std::span<const std::uint8_t> value) {
                         if (attribute == RTA_TABLE)
                             entry.table = U32Value(value);
                         else if (attribute == RTA_DST)
                             entry.destination = AddressValue(value);
                         else if (attribute == RTA_PRIORITY)
                             entry.priority = U32Value(value);
                         else if (IsPathAttribute(attribute))
                             entry.path.emplace_back(
                                 static_cast<std::uint16_t>(attribute),
                                 std::vector<std::uint8_t>(value.begin(), value.end()));
                     });
    return true;
}

// Tables from 256 up go only in RTA_TABLE, with RT_TABLE_UNSPEC in the header: table 1000 gives
// header 0 and attribute 1000. Without the path, scope, type and flags are left unset, so the
// route is named by table, destination, TOS, protocol and priority.
Request RouteRequest(std::uint16_t type, std::uint16_t flags, const RouteEntry& entry,
                     bool withPath) {
    Request request(type, flags);
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_dst_len = static_cast<unsigned char>(entry.destinationLength);
    header.rtm_tos = static_cast<unsigned char>(entry.tos);
    header.rtm_table =
        entry.table < 256 ? static_cast<unsigned char>(entry.table) : RT_TABLE_UNSPEC;
    header.rtm_protocol = static_cast<unsigned char>(entry.protocol);
    header.rtm_scope = static_cast<unsigned char>(withPath ? entry.scope : RT_SCOPE_NOWHERE);
    header.rtm_type = static_cast<unsigned char>(withPath ? entry.type : RTN_UNSPEC);
    header.rtm_flags = withPath ? entry.flags : 0;
    request.AppendHeader(header);
    const std::uint32_t table = entry.table;
    request.AppendAttribute(RTA_TABLE, &table, sizeof table);
    // A default route, destination length 0, carries no RTA_DST.
    if (entry.destinationLength != 0)
        request.AppendAddress(RTA_DST, entry.destination);
    request.AppendAttribute(RTA_PRIORITY, &entry.priority, sizeof entry.priority);
    if (withPath)
        for (const auto& [attribute, value] : entry.path)
            request.AppendAttribute(attribute, value.data(), value.size());
    return request;
}

} // namespace

// Closes the descriptor it holds, if any.
FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        close(fd_);
}

// AF_UNSPEC in the header asks for links of every kind. The list is sorted by index even when the
// dump failed; the stable sort keeps the kernel's order among equal indexes.
int DumpLinks(std::vector<Link>& links) {
    const int result = Dump(
        [] {
            Request request(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP);
            ifinfomsg header{};
            header.ifi_family = AF_UNSPEC;
            request.AppendHeader(header);
            return request;
        },
        [&] { links.clear(); },
        [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            ifinfomsg header{};
            if (type != RTM_NEWLINK || !ReadAt(payload, 0, header))
                return;
            Link link;
            link.index = static_cast<unsigned>(header.ifi_index);
            link.flags = header.ifi_flags;
            link.type = header.ifi_type;
            ForEachAttribute(payload.subspan(Align4(sizeof header)),
                             [&](unsigned attribute, std::span<const std::uint8_t> value) {
                                 if (attribute == IFLA_IFNAME)
                                     link.name = TextValue(value);
                                 else if (attribute == IFLA_ADDRESS)
                                     link.hardwareAddress.assign(value.begin(), value.end());
                                 else if (attribute == IFLA_BROADCAST)
                                     link.broadcastAddress.assign(value.begin(), value.end());
                             });
            links.push_back(std::move(link));
        });
    std::stable_sort(links.begin(), links.end(),
                     [](const Link& a, const Link& b) { return a.index < b.index; });
    return result;
}

// Only IPv4 addresses are asked for and kept, sorted by interface index like the links.
int DumpAddresses(std::vector<Address>& addresses) {
    const int result = Dump(
        [] {
            Request request(RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP);
            ifaddrmsg header{};
            header.ifa_family = AF_INET;
            request.AppendHeader(header);
            return request;
        },
        [&] { addresses.clear(); },
        [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            ifaddrmsg header{};
            if (type != RTM_NEWADDR || !ReadAt(payload, 0, header) || header.ifa_family != AF_INET)
                return;
            Address entry;
            entry.index = header.ifa_index;
            entry.prefixLength = header.ifa_prefixlen;
            // IFA_LOCAL is preferred because on point-to-point links IFA_ADDRESS holds the peer;
            // the flag makes the order of the two attributes irrelevant.
            bool haveLocal = false;
            ForEachAttribute(payload.subspan(Align4(sizeof header)),
                             [&](unsigned attribute, std::span<const std::uint8_t> value) {
                                 if (attribute == IFA_LOCAL) {
                                     entry.address = AddressValue(value);
                                     haveLocal = true;
                                 } else if (attribute == IFA_ADDRESS && !haveLocal) {
                                     entry.address = AddressValue(value);
                                 } else if (attribute == IFA_LABEL) {
                                     entry.label = TextValue(value);
                                 }
                             });
            addresses.push_back(std::move(entry));
        });
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const Address& a, const Address& b) { return a.index < b.index; });
    return result;
}

int AddAddress(unsigned index, std::uint32_t address, unsigned prefixLength,
               const std::string& label, unsigned lifetimeSeconds) {
    // IFNAMSIZ counts the terminating NUL, so a label may have at most 15 characters; a longer one
    // is refused with ERANGE before anything is sent.
    if (label.size() >= IFNAMSIZ)
        return ERANGE;
    Request request =
        AddressRequest(RTM_NEWADDR, NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL, index,
                       address, prefixLength, label);
    // A lifetime of 0 sends no IFA_CACHEINFO, so the address stays until deleted; otherwise
    // preferred and valid lifetimes are equal and the kernel removes the address when it expires.
    if (lifetimeSeconds != 0) {
        ifa_cacheinfo lifetime{};
        lifetime.ifa_prefered = lifetimeSeconds;
        lifetime.ifa_valid = lifetimeSeconds;
        request.AppendAttribute(IFA_CACHEINFO, &lifetime, sizeof lifetime);
    }
    return Acknowledged(request);
}

int DeleteAddress(unsigned index, std::uint32_t address, unsigned prefixLength,
                  const std::string& label) {
    if (label.size() >= IFNAMSIZ)
        return ERANGE;
    Request request =
        AddressRequest(RTM_DELADDR, NLM_F_REQUEST | NLM_F_ACK, index, address, prefixLength, label);
    return Acknowledged(request);
}

// Asks the kernel which route it would use for this one destination. `route` is cleared first, so
// attributes absent from the answer stay 0; an acknowledgement with no route message becomes
// ENETUNREACH.
int LookupRoute(std::uint32_t destination, Route& route) {
    Request request(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_ACK);
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_dst_len = 32;
    request.AppendHeader(header);
    request.AppendAddress(RTA_DST, destination);
    route = Route{};
    bool answered = false;
    const int result =
        Acknowledged(request, [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            rtmsg answer{};
            if (type != RTM_NEWROUTE || !ReadAt(payload, 0, answer))
                return;
            answered = true;
            route.type = answer.rtm_type;
            ForEachAttribute(payload.subspan(Align4(sizeof answer)),
                             [&](unsigned attribute, std::span<const std::uint8_t> value) {
                                 if (attribute == RTA_OIF)
                                     route.outputIndex = U32Value(value);
                                 else if (attribute == RTA_GATEWAY)
                                     route.gateway = AddressValue(value);
                                 else if (attribute == RTA_PREFSRC)
                                     route.preferredSource = AddressValue(value);
                             });
        });
    if (result == 0 && !answered)
        return ENETUNREACH;
    return result;
}

int MatchRoute(std::uint32_t destination, RouteEntry& entry) {
    Request request(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_ACK);
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_dst_len = 32;
    // RTM_F_FIB_MATCH returns the table entry that matched rather than the resolved route, so the
    // entry can be handed to DeleteRoute or AddRoute. `entry` changes only when an answer is read.
    header.rtm_flags = RTM_F_FIB_MATCH;
    request.AppendHeader(header);
    request.AppendAddress(RTA_DST, destination);
    bool answered = false;
    const int result =
        Acknowledged(request, [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            if (type == RTM_NEWROUTE && ReadRoute(payload, entry))
                answered = true;
        });
    if (result == 0 && !answered)
        return ENETUNREACH;
    return result;
}

// With NLM_F_EXCL a route that already exists fails with EEXIST.
int AddRoute(const RouteEntry& entry) {
    Request request = RouteRequest(
        RTM_NEWROUTE, NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL, entry, true);
    return Acknowledged(request);
}

int DeleteRoute(const RouteEntry& entry) {
    Request request = RouteRequest(RTM_DELROUTE, NLM_F_REQUEST | NLM_F_ACK, entry, false);
    return Acknowledged(request);
}

// A strict socket, so the kernel filters by the table and protocol named in the request; the
// visitor still drops any other route.
int DumpRoutes(unsigned table, unsigned protocol, std::vector<RouteEntry>& routes) {
    const int result = Dump(
        [&] {
            Request request(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP);
            rtmsg header{};
            header.rtm_family = AF_INET;
            header.rtm_protocol = static_cast<unsigned char>(protocol);
            request.AppendHeader(header);
            // The table goes as RTA_TABLE, since the header's table field has only eight bits.
            const std::uint32_t id = table;
            request.AppendAttribute(RTA_TABLE, &id, sizeof id);
            return request;
        },
        [&] { routes.clear(); },
        [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            RouteEntry entry;
            // Filtered again here: a kernel that does not filter gives every route.
            if (type == RTM_NEWROUTE && ReadRoute(payload, entry) && entry.table == table &&
                entry.protocol == protocol)
                routes.push_back(std::move(entry));
        },
        true);
    return result == ENOENT ? 0 : result; // no such table yet: no routes in it
}

// Dumps every IPv4 neighbour and keeps the state of the entry for `index` and `address`; with
// several matches the last one wins, with none the state stays 0. The result is the dump's errno.
int NeighbourState(unsigned index, std::uint32_t address, unsigned& state) {
    state = 0;
    return Dump(
        [] {
            Request request(RTM_GETNEIGH, NLM_F_REQUEST | NLM_F_DUMP);
            ndmsg header{};
            header.ndm_family = AF_INET;
            request.AppendHeader(header);
            return request;
        },
        [&] { state = 0; },
        [&](std::uint16_t type, std::span<const std::uint8_t> payload) {
            ndmsg header{};
            if (type != RTM_NEWNEIGH || !ReadAt(payload, 0, header) ||
                header.ndm_family != AF_INET || static_cast<unsigned>(header.ndm_ifindex) != index)
                return;
            std::uint32_t destination = 0;
            ForEachAttribute(payload.subspan(Align4(sizeof header)),
                             [&](unsigned attribute, std::span<const std::uint8_t> value) {
                                 if (attribute == NDA_DST)
                                     destination = AddressValue(value);
                             });
            if (destination == address)
                state = header.ndm_state;
        });
}

// Looks at every interface; a failed dump counts as not our own. Both sides are in network byte
// order, as DumpAddresses stores them.
bool IsOwnAddress(std::uint32_t address) {
    std::vector<Address> addresses;
    if (DumpAddresses(addresses) != 0)
        return false;
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const Address& entry) { return entry.address == address; });
}

} // namespace seekmark::linuxnet
