/*
 * Runs one listen as a loop. Each pass sends every round whose time has come, ends at the plan's
 * end, waits on the socket no longer than NextListenWait allows, then drains what is queued before
 * asking the hooks again. WholeSecondsListenPlan builds the one-round plan the window uses.
 * Nothing is kept between calls.
 */
#include "discovery/listen_operations.h"

#include <algorithm>
#include <limits>

namespace seekmark {

namespace {

// Datagrams taken after one readable wait before the time, the rounds and the stop rule are
// looked at again.
constexpr int kMostDatagramsPerWait = 4096;

} // namespace

std::chrono::milliseconds NextListenWait(const ListenPlan& plan, std::size_t roundsSent,
                                         ListenClock::time_point now) {
    auto until = plan.end;
    if (roundsSent < plan.sendAt.size())
        until = std::min(until, plan.sendAt[roundsSent]);
    if (until <= now)
        return std::chrono::milliseconds(0);
    return std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), plan.longestWait);
}

ListenPlan WholeSecondsListenPlan(ListenClock::time_point now, int seconds) {
    ListenPlan plan;
    // Flooring lines the end up with a whole second: now at 12.7 s with 5 seconds ends at 17.0 s,
    // 4.3 s later.
    plan.end = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(seconds);
    plan.sendAt = {now};
    plan.longestWait = std::chrono::seconds(1);
    return plan;
}

ListenEnd ListenForDatagrams(UdpSocket& socket, const ListenPlan& plan, const ListenHooks& hooks) {
    std::size_t sent = 0;
    DiscoveryDatagram datagram;
    for (;;) {
        const auto now = ListenClock::now();
        while (sent < plan.sendAt.size() && plan.sendAt[sent] <= now) {
            if (hooks.sendRound)
                hooks.sendRound();
            ++sent;
        }
        if (now >= plan.end)
            return ListenEnd::TimeUp;

        if (hooks.tick)
            hooks.tick();
        const auto wait = NextListenWait(plan, sent, ListenClock::now());
        // WaitReadable takes an int count of milliseconds, so the wait is clamped to int's range.
        const WaitResult ready =
            socket.WaitReadable(static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                wait.count(), std::numeric_limits<int>::max())));
        // The stop rule is read before the drain, so datagrams already queued are still handed on
        // before Stopped is returned.
        const bool stop = hooks.stopRequested && hooks.stopRequested();
        if (ready == WaitResult::Failed)
            return ListenEnd::SocketFailed;
        if (ready == WaitResult::Ready) {
            for (int taken = 0; taken < kMostDatagramsPerWait; ++taken) {
                // Zeroing before each receive keeps bytes of a longer earlier datagram out of the
                // buffer onDatagram sees.
                datagram.fill(0);
                const int n = socket.Receive(datagram);
                if (n == UdpSocket::kNothingPending)
                    break;
                if (n < 0) {
                    if (hooks.onReceiveFailed)
                        hooks.onReceiveFailed();
                    continue;
                }
                if (hooks.onDatagram && hooks.onDatagram(datagram, static_cast<std::size_t>(n)))
                    return ListenEnd::Found;
            }
        }
        if (stop)
            return ListenEnd::Stopped;
    }
}

} // namespace seekmark
