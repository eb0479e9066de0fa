#pragma once
// The lock that makes "no link-local address yet" and the add one step for every helper of the
// host (of the network namespace): a marker address, 127.254.254.254/32 on the loopback
// interface, added with NLM_F_EXCL so that one helper at a time succeeds. Only a process with
// CAP_NET_ADMIN can add it, so no ordinary user can take it first and hold it to block everyone,
// as they could a file anyone may open and flock or an abstract socket name anyone may bind. It
// has a lifetime of its own: should its holder be killed in its few milliseconds, the kernel drops
// it soon after. Each holder's marker carries a label of its own, drawn at random, and the kernel
// removes an address only when the label asked for is the one it carries: a holder held up beyond
// the lock's life, who goes on to release it, removes nothing of the newer holder's.

#include <string>

namespace seekmark::nethelper {

class HostLock {
public:
    // Waits for the lock, a little beyond a dropped holder's lifetime at most.
    HostLock();
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    // 0 when held; EBUSY when another holder kept it all the wait, or the errno of taking it.
    int Error() const { return error_; }

private:
    unsigned index_ = 0;
    std::string label_;
    int error_ = 0;
};

} // namespace seekmark::nethelper
