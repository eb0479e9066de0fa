#pragma once
// What the program and its network helper (nethelper/, the one file given CAP_NET_ADMIN and
// CAP_NET_RAW) say to each other, and the rules the helper holds every request to. The helper
// runs with privileges any local user may start it with, so it takes each request as hostile:
// anything these functions do not accept is refused.
//
// One request or reply per message on a SOCK_SEQPACKET socket pair (the helper's standard input),
// each one line of ASCII words separated by single spaces, at most kMaxMessage bytes:
//
//   ADD <index> <address>                 add <address>/16 with our label to interface <index>
//   DEL <index> <address>                 remove such an address again
//   ARP <index> <destination> <source>    one ARP probe on that link (<source> may be 0.0.0.0)
//   ARPS <index> <source> <destination>...
//                                         ARP probes of 1 to kMaxProbeSet different destinations
//                                         on that link, sent at the user's pace and their answers
//                                         awaited together
//   ECHO <destination> <timeout-ms> <hex> one ICMP echo request ("-" for no data)
//
//   R <errno>                             the answer to ADD, DEL and ARP (0: done, answered), and
//                                         to an ARPS refused as a whole
//   S <errno>...                          the answer to ARPS: one value for each destination, in
//                                         its order: 0 answered, ETIMEDOUT nobody answered, any
//                                         other errno: the probe cannot tell (no request went)
//   E <started> <replies> <errno>         the answer to ECHO, as EchoResult holds it
//
// Addresses are dotted quads, numbers plain decimal. Addresses are in network byte order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_network.h"

namespace seekmark::nethelper {

// Room for the longest ARPS request: kMaxProbeSet destinations of 15 characters and a space.
inline constexpr std::size_t kMaxMessage = 4160;
inline constexpr std::size_t kMaxProbeSet = 256;
inline constexpr std::size_t kMaxEchoData = 64;
inline constexpr int kMaxEchoTimeoutMs = 5000;
// The file name of the helper, beside the program's executable.
inline constexpr const char* kHelperFile = "seekmark-nethelper";

enum class Kind { Add, Delete, Arp, ArpSet, Echo };

struct Request {
    Kind kind = Kind::Add;
    unsigned interfaceIndex = 0;
    std::uint32_t address = 0; // ADD, DEL: the link-local address; ARP, ECHO: the destination
    std::uint32_t source = 0;  // ARP, ARPS
    int timeoutMs = 0;         // ECHO
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> destinations; // ARPS
};

// The line for a request; the request must be one Parse accepts.
std::string Format(const Request& request);
// The request in `line`, if it is well formed and within the limits: a known verb, the right
// number of words, interface index 1..2^31-1, a link-local address for ADD and DEL (see
// IsAliasAddress), a unicast destination for ARP and ECHO (see IsProbeDestination), 1 to
// kMaxProbeSet such destinations for ARPS, no two alike, a source of 0.0.0.0 or a unicast
// address, an echo wait of 1..kMaxEchoTimeoutMs, at most kMaxEchoData bytes of data as lower- or
// upper-case hex pairs.
std::optional<Request> Parse(std::string_view line);

std::string FormatResult(int error);
std::optional<int> ParseResult(std::string_view line);
std::string FormatEcho(const EchoResult& result);
std::optional<EchoResult> ParseEcho(std::string_view line);
// The answer to an ARPS request of `count` destinations: their results as the line holds them
// ("S ..." with exactly `count` values), or, for a refusal ("R <errno>" other than 0), that errno
// for every one of them.
std::string FormatProbeSet(const std::vector<int>& results);
std::optional<std::vector<int>> ParseProbeSet(std::string_view line, std::size_t count);

// The pace of a user's probes (ARP and echo requests), across all the helpers they start: one in
// each turn of kProbeTurnMs, kProbesPerSecondPerUser a second. Turns are numbered by the
// system's monotonic clock (its milliseconds over kProbeTurnMs, counted modulo 2^32); a probe
// books the first free turn from the present one on, at most kProbeTurnsAhead ahead, and waits
// for it (nethelper/probe_limit.h keeps the bookings). A booking is kept until its turn is
// kProbeTurnsKept turns past: long enough that nobody can still be booking that turn.
inline constexpr int kProbesPerSecondPerUser = 100;
inline constexpr std::uint32_t kProbeTurnMs = 1000 / kProbesPerSecondPerUser;
inline constexpr std::uint32_t kProbeTurnsAhead = kProbesPerSecondPerUser; // a second's
inline constexpr std::uint32_t kProbeTurnsKept = 10;
// The turn the monotonic time `milliseconds` falls in.
std::uint32_t ProbeTurnAt(std::uint64_t milliseconds);
// The first turn from `now` on, within kProbeTurnsAhead of it, that `booked` does not hold; none
// when all of them are booked.
std::optional<std::uint32_t> FirstFreeProbeTurn(std::uint32_t now,
                                                const std::vector<std::uint32_t>& booked);
// How long a helper may spend sending the requests of an ARPS of `count` destinations: each
// destination's request and its one repeat at the user's pace, shared with one more of the
// user's helpers, and a turn booked a second ahead. The destinations not asked by then cannot
// tell. (The answers are awaited for less than a second after the last request.)
std::uint32_t ProbeSetSendingMs(std::size_t count);
// Whether a booking of `turn` has served at turn `now`: its turn is kProbeTurnsKept or more in
// the past (or so far ahead that no booking could have made it).
bool IsSpentProbeTurn(std::uint32_t turn, std::uint32_t now);
// Whether a booking of `turn` made at turn `now` came too late to count: its turn is more than
// one turn past, so that it may have been spent and booked already.
bool IsLateProbeTurn(std::uint32_t turn, std::uint32_t now);

// An address the program may hold as its link-local alias: 169.254.1.0 to 169.254.254.255, the
// range a host picks its own link-local address from, except 169.254.169.254 (the metadata
// service's address on many hosts).
bool IsAliasAddress(std::uint32_t address);
// An address a probe may go to: one host, not 0.0.0.0/8, loopback, multicast, reserved or the
// limited broadcast.
bool IsProbeDestination(std::uint32_t address);

// The label that marks an address as this program's on the interface `interfaceName`: the name
// with ":sm" after it, the name cut to 12 characters first where it is longer, so that the label
// always fits the kernel's 15 characters and always ends in our mark.
std::string LinkLocalLabel(std::string_view interfaceName);
// Whether an address with `label` and `prefixLength` on `interfaceName` is one the program made.
bool IsOurLinkLocal(std::uint32_t address, unsigned prefixLength, std::string_view label,
                    std::string_view interfaceName);

} // namespace seekmark::nethelper
