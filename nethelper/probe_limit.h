#pragma once
// The bounds on the probes (ARP requests and ICMP echo requests) the helper sends on a user's
// behalf: at most kProbesPerSecondPerUser a second, and a few at once, for each user however
// many helpers the user starts.

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/nethelper_protocol.h"

namespace seekmark::nethelper {

// Probes of one user's helpers under way at the same time, in one network namespace.
inline constexpr int kProbesInFlightPerUser = 4;

// The routing table that holds the probe turns users have booked: one of the program's own, that
// no rule of the host looks routes up in.
inline constexpr unsigned kProbeScheduleTable = 0x536B6D6B;

// User `uid`'s probe turns (ProbeTurnAt and the rest, platform/nethelper_protocol.h), for one
// helper. The bookings are kept where every helper sees them, where only a process with
// CAP_NET_ADMIN can change them (so no user can take back their own or take another's), and
// where they outlive the helper that made them (so starting helpers anew wins nothing): a
// blackhole route in kProbeScheduleTable for each booked turn, to the user's number as an
// address, the turn its priority, marked with linuxnet::kProgramRouteProtocol. Booking a turn is
// adding its route, which the kernel lets only one do. Whoever books removes the spent bookings,
// anyone's.
class ProbeTurns {
public:
    explicit ProbeTurns(uid_t uid) : uid_(uid) {}
    // Waits until this helper's last booking is spent and removes the spent bookings: a helper
    // that ends leaves none behind.
    ~ProbeTurns();
    ProbeTurns(const ProbeTurns&) = delete;
    ProbeTurns& operator=(const ProbeTurns&) = delete;

    // Books the user's next turn and waits for it: 0; EAGAIN when the user's turns for the
    // coming second are all booked; or the errno of the booking.
    int Take();

private:
    uid_t uid_;
    std::optional<std::uint32_t> last_; // the turn of this helper's last booking
};

// One of a user's probes under way, counted while it lives: a socket bound to a name of the
// abstract namespace, "seekmark-probe/" and a random number. The user's probes under way are the
// sockets under such names that the kernel records as made by that user (sock_diag): anyone may
// bind such names, but nobody can make a socket of another user's, so nobody else can use up
// someone's share.
class ProbeSlot {
public:
    explicit ProbeSlot(uid_t uid);
    ~ProbeSlot();
    ProbeSlot(const ProbeSlot&) = delete;
    ProbeSlot& operator=(const ProbeSlot&) = delete;
    // 0 when the probe may go; EAGAIN when the user has too many under way.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace seekmark::nethelper
