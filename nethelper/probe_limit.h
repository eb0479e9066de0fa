#pragma once
// The bounds on the probes (ARP requests and ICMP echo requests) the helper sends on a user's
// behalf: a few a second for each helper, and a few at once for each user, however many helpers
// the user starts.

#include <sys/types.h>

namespace seekmark::nethelper {

// Probes of one user's helpers under way at the same time, in one network namespace (a helper's
// own pace is ProbeRate's, in platform/nethelper_protocol.h).
inline constexpr int kProbesInFlightPerUser = 4;

// One of a user's probes under way, counted while it lives: a listening socket under a name of
// the abstract namespace made of the user's id and the helper's process id. The others are
// counted by their names, each only when the credentials of the socket's holder (SO_PEERCRED) are
// of the user the name says (or cannot be asked), so that another user cannot use up someone's
// share by binding such names first.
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
