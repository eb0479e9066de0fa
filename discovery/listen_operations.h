#pragma once
// Listening on the discovery socket, the one loop the search, the WLAN test and `--list` share:
// the rounds of requests go out at their times, every datagram that arrives is handed on in
// arrival order, until the time is up, the caller has found what it looks for, a stop is asked
// for, or the socket fails. No Qt and no state of its own: it runs on whatever thread calls it,
// and the hooks run on that thread too.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "discovery/discovery_socket.h"
#include "platform/udp_socket.h"

namespace seekmark {

using ListenClock = std::chrono::steady_clock;

struct ListenPlan {
    // Listening stops here.
    ListenClock::time_point end;
    // When a round of requests goes out, in ascending order. A round whose time has come goes out
    // before the end is looked at, so a round due at the start always goes out.
    std::vector<ListenClock::time_point> sendAt;
    // The longest single wait (positive): how often the stop rule and the tick are looked at
    // while nothing arrives.
    std::chrono::milliseconds longestWait{1000};
};

struct ListenHooks {
    // Puts one round of requests on the wire (empty: the rounds send nothing).
    std::function<void()> sendRound;
    // One datagram in a zero-filled buffer, and how much of it arrived. True ends listening at
    // once (found); the datagrams still queued stay on the socket.
    std::function<bool(const DiscoveryDatagram&, std::size_t length)> onDatagram;
    // A datagram that failed to arrive whole (too long for the buffer, or the receive failed); it
    // is dropped. Optional.
    std::function<void()> onReceiveFailed;
    // Asked after every wait, whatever the wait brought. True ends listening once the datagrams
    // already queued have been handed on (a wait that failed still ends it as SocketFailed).
    // Optional.
    std::function<bool()> stopRequested;
    // Called before every wait, e.g. to move a progress bar. Optional.
    std::function<void()> tick;
};

enum class ListenEnd {
    TimeUp,      // the plan's end came
    Found,       // onDatagram said so
    Stopped,     // stopRequested said so
    SocketFailed // a wait on the socket failed (also: a socket that is not open)
};

// Listens on `socket` as `plan` says. Every wait lasts at most plan.longestWait and never past
// the end or the next round; after a wait that found the socket readable, everything queued is
// taken (up to 4096 datagrams, so that a socket failing over and over cannot hold it) before the
// next wait.
ListenEnd ListenForDatagrams(UdpSocket& socket, const ListenPlan& plan, const ListenHooks& hooks);

// The plan of the window's search and WLAN test: one round at `now`, then listening until
// `seconds` whole seconds of the steady clock have gone by, counted from the start of the second
// `now` falls in (so between seconds - 1 and seconds of real time), in waits of at most a second.
ListenPlan WholeSecondsListenPlan(ListenClock::time_point now, int seconds);

// How long the wait at `now` may last once `roundsSent` of the plan's rounds have gone out: at
// most plan.longestWait, never past the end or the next round, rounded up to whole milliseconds
// (so that it does not wake just short of that time); zero once that time has come.
std::chrono::milliseconds NextListenWait(const ListenPlan& plan, std::size_t roundsSent,
                                         ListenClock::time_point now);

} // namespace seekmark
