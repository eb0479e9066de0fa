#pragma once
// One conversation of the network helper with whoever started it: each request checked against
// the host as it is now, carried out, answered. Whoever sends it may be any local user, so every
// request is taken as hostile; the checks here, with the protocol's own (Parse), are all that
// stands between a request and the capabilities.

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nethelper/probe_limit.h"
#include "platform/nethelper_protocol.h"
#include "platform/netlink_linux.h"

namespace seekmark::nethelper {

class Session {
public:
    Session() = default;
    // Removes the address the session still holds: it lives no longer than its conversation.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The reply to one request message.
    std::string Answer(std::string_view message);

private:
    int Add(const Request& request);
    int Delete(const Request& request);
    int Arp(const Request& request);
    // The answer to ARPS: a result for each destination, or a refusal of them all.
    std::string ArpSet(const Request& request);
    // The link a probe of `request` goes out on, where its source is the host's own on it (or
    // 0.0.0.0); else why not.
    std::optional<linuxnet::Link> ProbeLink(const Request& request, int& error);
    // One ARP probe, within the bounds on probes (probe_limit.h): EAGAIN when over them.
    int Probe(const linuxnet::Link& link, std::uint32_t destination, std::uint32_t source);

    struct Held {
        unsigned index = 0;
        std::uint32_t address = 0;
        std::string label;
        linuxnet::LinkLocalClaim claim;
    };
    // At most one address at a time, as the program holds at most one alias.
    std::optional<Held> held_;
    ProbeTurns turns_{getuid()};
};

} // namespace seekmark::nethelper
