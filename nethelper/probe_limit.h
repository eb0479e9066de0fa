#pragma once
// The bounds on the probes (ARP requests and ICMP echo requests) the helper sends on a user's
// behalf: a few a second for each helper, and a few at once for each user, however many helpers
// the user starts.

#include <sys/types.h>

namespace seekmark::nethelper {

// Probes of one user's helpers under way at the same time, in one network namespace (a helper's
// own pace is ProbeRate's, in platform/nethelper_protocol.h).
inline constexpr int kProbesInFlightPerUser = 4;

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
