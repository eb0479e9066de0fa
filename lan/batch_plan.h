#pragma once
// A batch set-up plan: for each camera, named by its MAC address, DHCP or a fixed address with
// mask, gateway and DNS servers, optionally a new administrator password and the login that
// camera takes. A plan comes from a file (CSV or JSON, read whole before anything is sent) or is
// made from a range of addresses handed out in the device list's order.
//
// Texts in a plan (user names, passwords) are kept exactly as written in the file, UTF-8; they
// become camera bytes only in the check (batch_check.h), which refuses what the camera's
// channel cannot carry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4.h"
#include "base/text_read_error.h"

namespace seekmark {

using MacBytes = std::array<std::uint8_t, 6>;

// A plan file is read whole, up to this size, before anything is sent; a larger one is refused.
inline constexpr std::size_t kMaxPlanFileBytes = 1024 * 1024;
// The most cameras one plan names.
inline constexpr std::size_t kMaxPlanEntries = 4096;

// One camera's line of the plan.
struct PlanEntry {
    MacBytes mac{};
    bool staticIp = false;              // mode "static"; false: "dhcp"
    Ipv4 ip = 0, mask = 0, gateway = 0; // network order; all zero with DHCP
    // Nothing: keep what the camera reports now, byte for byte.
    std::optional<Ipv4> dns1, dns2;
    // Optional per-camera columns: the login this camera takes (nothing: the batch's) and its
    // new administrator password (nothing: the batch's, if any; else unchanged).
    std::optional<std::string> userName, password, newPassword;
    int line = 0; // the line of the plan file the entry starts on; 0 for a range plan
    bool operator==(const PlanEntry&) const = default;
};

struct BatchPlan {
    std::vector<PlanEntry> entries; // in file (or list) order
};

// Why a plan file was refused. `line` is the line (from 1) the fault is on, 0 for the file as a
// whole (too large, empty, no header).
using PlanParseError = TextReadError;

struct PlanParseResult {
    std::optional<BatchPlan> plan; // nothing: `error` says why
    PlanParseError error;
};

// "line 4: <message>" or the message alone for line 0.
std::string DescribePlanError(const PlanParseError& error);

// CSV: a header line that starts with `mac,mode,ip,mask,gateway,dns1,dns2` and may go on with
// any of `user`, `password`, `new_password` (each once), then one line per camera. Fields may
// be quoted as RFC 4180 has it ("" for a quote); lines end in LF or CR LF; blank lines are
// skipped. Mode is `static` or `dhcp`; with `dhcp` the ip, mask and gateway fields are empty;
// with `static` they are dotted addresses, none of them 0.0.0.0. Empty DNS: keep. An empty
// user, password or new_password field: as if the column were absent.
// Refused, naming the line: a wrong column count, an unknown mode, a malformed MAC or address,
// text that is not UTF-8, a MAC named twice, a fixed address planned twice (both lines named).
PlanParseResult ParsePlanCsv(std::string_view text);

// JSON: an array of objects with the same keys (strings; "dns1"/"dns2" may be missing, empty or
// null for keep; unknown keys refused). The same checks as the CSV form; `line` is the line the
// object starts on.
PlanParseResult ParsePlanJson(std::string_view text);

// JSON when the first byte that is not white space is '[' (or '{', refused as not an array),
// else CSV. A text over
// kMaxPlanFileBytes is refused without being parsed.
PlanParseResult ParsePlan(std::string_view text);

// "02-1A-2B-3C-4D-5E" or "02:1a:2b:3c:4d:5e", either case; nothing else.
std::optional<MacBytes> ParseMacText(std::string_view text);
// "02-1A-2B-3C-4D-5E", as the device list shows it.
std::string FormatMacBytes(const MacBytes& mac);
MacBytes MacBytesOf(const std::uint8_t (&mac)[6]);

// Whether something answers for an address (a host's ARP reply, a listed camera). It may wait
// on the network: the caller runs MakeRangePlan where waiting is allowed.
using AddressAnswers = std::function<bool(Ipv4)>;
// A host's ARP probe of an address: true when something answered, false when nothing did,
// nothing when the probe could not tell (the address is beyond a router, the probe could not be
// sent). It may wait on the network.
using AddressProbe = std::function<std::optional<bool>(Ipv4)>;

} // namespace seekmark
