// Listening on the discovery socket: how long each wait may last, the plan the window uses, and
// the listening itself over loopback UDP (every datagram sent to 127.0.0.1 only): how it ends,
// the rounds at their times, every queued datagram handed on in order.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/listen_operations.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A listening socket bound to an ephemeral port, and a plain socket that sends to it over
// loopback.
class Loopback {
public:
    // Binding port 0 lets the system choose a free port, and getsockname reads it back so the
    // sender aims at that port on 127.0.0.1. The large receive buffer lets the 64 datagrams queued
    // before listening in the last test all wait without being dropped.
    Loopback() {
        EXPECT_TRUE(listener.Open() && listener.Bind(0));
        listener.SetReceiveBufferSize(1 << 20);
        sockaddr_in local{};
        socklen_t size = sizeof local;
        EXPECT_EQ(getsockname(listener.Descriptor(), reinterpret_cast<sockaddr*>(&local), &size),
                  0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = local.sin_port;
        sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(sender_, 0);
    }
    ~Loopback() { close(sender_); }
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // An ASSERT here ends only this helper, not the calling test; a short or failed send still
    // shows as a failure.
    void Send(const std::vector<std::uint8_t>& datagram) const {
        ASSERT_EQ(sendto(sender_, datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to_), sizeof to_),
                  static_cast<ssize_t>(datagram.size()));
    }

    UdpSocket listener;

private:
    int sender_ = -1;
    sockaddr_in to_{};
};

// Datagram `n`: `length` bytes of value n.
std::vector<std::uint8_t> Numbered(int n, std::size_t length = 4) {
    // The byte value is n truncated to 8 bits; the tests stay at 64 or below, so every datagram's
    // number is its first byte.
    return std::vector<std::uint8_t>(length, static_cast<std::uint8_t>(n));
}

// The wait must be the smallest of longestWait (1000 ms), the time to the end and the time to the
// next unsent round. It is rounded up to whole milliseconds and never below zero. For example,
// with the end at 700 ms and the only round already sent, the round no longer counts and the wait
// is 700 ms.
TEST(NextListenWait, NeverPastTheEndOrTheNextRound) {
    const ListenClock::time_point t{100s};
    const struct {
        const char* name;
        ListenClock::duration end;
        std::vector<ListenClock::duration> sendAt;
        std::size_t sent;
        milliseconds wait;
    } rows[] = {
        {"far from both: the longest wait", 10s, {5s}, 0, 1000ms},
        {"the next round comes first", 10s, {300ms}, 0, 300ms},
        {"rounds all sent: only the end counts", 700ms, {300ms}, 1, 700ms},
        {"the end comes before the next round", 250ms, {5s}, 0, 250ms},
        {"part of a millisecond counts as a whole one", 1500us, {}, 0, 2ms},
        {"the end has come", 0s, {}, 0, 0ms},
        {"past the end", -1s, {}, 0, 0ms},
        {"a round overdue", 10s, {-10ms}, 0, 0ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ListenPlan plan;
        plan.end = t + row.end;
        // `sent` counts rounds from the start of sendAt, so with sent 1 the round at 300 ms is
        // treated as already gone.
        for (const auto at : row.sendAt)
            plan.sendAt.push_back(t + at);
        plan.longestWait = 1000ms;
        EXPECT_EQ(NextListenWait(plan, row.sent, t), row.wait);
    }
}

// Both 100 s and 100.999 s end at 105 s, because the five seconds count from the start of the
// current second. 101 s plus 1 ns ends at 106 s. The only round is `now` itself.
TEST(WholeSecondsListenPlan, EndsWholeSecondsAfterTheStartOfTheCurrentSecond) {
    const struct {
        ListenClock::duration now;
        ListenClock::duration end;
    } rows[] = {{100s, 105s}, {100s + 999ms, 105s}, {101s + 1ns, 106s}};
    for (const auto& row : rows) {
        const ListenClock::time_point now{row.now};
        const ListenPlan plan = WholeSecondsListenPlan(now, 5);
        EXPECT_EQ(plan.end, ListenClock::time_point{row.end});
        EXPECT_EQ(plan.sendAt, std::vector<ListenClock::time_point>{now});
        EXPECT_EQ(plan.longestWait, 1000ms);
    }
}

// One row per way of ending; the rows that must end some other way run for 60 s, so time cannot
// end them first. When asks are checked, ticks must equal them, because the tick and the stop
// question come once each per wait.
TEST(ListenForDatagrams, EndsByTheFirstRuleThatHolds) {
    const struct {
        const char* name;
        bool open;
        int queued;          // datagrams 1..queued waiting before listening starts
        int foundAt;         // the datagram onDatagram stops at (0: none)
        int stopOnAsk;       // the ask of stopRequested that says stop (0: none)
        int closeOnTick;     // the tick that closes the socket (0: none)
        milliseconds length; // of the listening time
        ListenEnd end;
        std::vector<int> handedOn;
        int asks; // -1: not checked
    } rows[] = {
        {"the time runs out", true, 0, 0, 0, 0, 60ms, ListenEnd::TimeUp, {}, -1},
        {"the wanted datagram arrives", true, 3, 2, 0, 0, 60s, ListenEnd::Found, {1, 2}, -1},
        {"a stop is asked for", true, 0, 0, 3, 0, 60s, ListenEnd::Stopped, {}, 3},
        {"the socket fails while listening", true, 0, 0, 0, 2, 60s, ListenEnd::SocketFailed, {}, 2},
        {"the socket is not open", false, 0, 0, 0, 0, 60s, ListenEnd::SocketFailed, {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh socket pair per row, so datagrams queued for one row can never reach the next.
        Loopback net;
        if (!row.open)
            net.listener.Close();
        for (int n = 1; n <= row.queued; ++n)
            net.Send(Numbered(n));

        int rounds = 0, asks = 0, ticks = 0;
        std::vector<int> handedOn;
        ListenHooks hooks;
        hooks.sendRound = [&] { ++rounds; };
        hooks.onDatagram = [&](const DiscoveryDatagram& d, std::size_t) {
            handedOn.push_back(d[0]);
            // Datagram numbers start at 1, so foundAt 0 never matches. In the found row, datagram
            // 2 stops listening and datagram 3 must stay unread.
            return d[0] == row.foundAt;
        };
        hooks.stopRequested = [&] { return ++asks == row.stopOnAsk; };
        hooks.tick = [&] {
            if (++ticks == row.closeOnTick)
                net.listener.Close();
        };
        // The plan has one round at the start and a 20 ms longest wait, so the ticks and stop
        // questions come often enough for the stop and close rows to end quickly.
        const auto start = ListenClock::now();
        ListenPlan plan;
        plan.end = start + row.length;
        plan.sendAt = {start};
        plan.longestWait = 20ms;

        EXPECT_EQ(ListenForDatagrams(net.listener, plan, hooks), row.end);
        // TimeUp must not come early: the clock has to have reached the plan's end.
        if (row.end == ListenEnd::TimeUp)
            EXPECT_GE(ListenClock::now(), plan.end);
        EXPECT_EQ(handedOn, row.handedOn);
        // Even the row whose socket is closed before listening expects its single round to go out.
        EXPECT_EQ(rounds, 1);
        if (row.asks >= 0) {
            EXPECT_EQ(asks, row.asks) << "the stop rule is asked after every wait";
            EXPECT_EQ(ticks, row.asks) << "and the tick comes before every wait";
        }
        if (row.end == ListenEnd::Found) {
            DiscoveryDatagram rest{};
            // Datagram 3 must still be readable and come next, which shows listening stopped at
            // the wanted datagram without draining the queue.
            ASSERT_EQ(net.listener.WaitReadable(10000), WaitResult::Ready);
            EXPECT_EQ(net.listener.Receive(rest), 4);
            EXPECT_EQ(rest[0], row.foundAt + 1) << "what follows the wanted one stays queued";
        }
    }
}

// Each round sends its number to the listener, so the echoes show every round went out and was
// received while listening went on. In the last row the second round is 1060 ms out but listening
// ends at 60 ms, so only one round goes out and time ends it.
TEST(ListenForDatagrams, SendsEveryRoundNoEarlierThanItsTimeAndInOrder) {
    const struct {
        const char* name;
        std::vector<milliseconds> sendAt;
        milliseconds length;
        int foundAtRound; // the round whose echo stops listening (0: none)
        ListenEnd end;
        int rounds;
    } rows[] = {
        {"three rounds spread out", {0ms, 20ms, 40ms}, 60s, 3, ListenEnd::Found, 3},
        {"rounds overdue at the start go out at once",
         {-10ms, 0ms, 0ms},
         60s,
         3,
         ListenEnd::Found,
         3},
        {"a round after the end never goes out", {0ms, 1060ms}, 60ms, 0, ListenEnd::TimeUp, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Loopback net;
        const auto start = ListenClock::now();
        ListenPlan plan;
        plan.end = start + row.length;
        for (const milliseconds at : row.sendAt)
            plan.sendAt.push_back(start + at);
        plan.longestWait = 1000ms;

        std::vector<ListenClock::time_point> sentAt;
        std::vector<int> echoes;
        ListenHooks hooks;
        // Each round sends its number to the listening socket itself.
        hooks.sendRound = [&] {
            sentAt.push_back(ListenClock::now());
            net.Send(Numbered(static_cast<int>(sentAt.size())));
        };
        hooks.onDatagram = [&](const DiscoveryDatagram& d, std::size_t) {
            echoes.push_back(d[0]);
            return d[0] == row.foundAtRound;
        };

        EXPECT_EQ(ListenForDatagrams(net.listener, plan, hooks), row.end);
        ASSERT_EQ(sentAt.size(), static_cast<std::size_t>(row.rounds));
        // Comparing sentAt[k] with plan.sendAt[k] checks both that no round goes early and that
        // the rounds go in plan order; the rows' round numbers count from 1.
        for (std::size_t k = 0; k < sentAt.size(); ++k)
            EXPECT_GE(sentAt[k], plan.sendAt[k]) << "round " << k + 1;
        if (row.end == ListenEnd::Found) {
            // The expected echoes are 1, 2, ..., rounds, in the order the rounds were sent.
            std::vector<int> expected(static_cast<std::size_t>(row.rounds));
            for (int k = 0; k < row.rounds; ++k)
                expected[static_cast<std::size_t>(k)] = k + 1;
            EXPECT_EQ(echoes, expected) << "each round's echo arrives while listening goes on";
        }
    }
}

TEST(ListenForDatagrams, HandsOnEveryQueuedDatagramInOrderZeroFilled) {
    // Lengths from nothing to a full buffer; one byte more than the buffer holds cannot arrive
    // whole and is reported in its place.
    constexpr int kCount = 64;
    // Datagram 1 is empty and datagram 2 fills the buffer exactly. Those whose number ends in 5
    // (5, 15, ..., 55) are one byte too long and must appear as "failed" in their place. The rest
    // vary by n * 37 modulo the buffer size; 64 ends in 4, so the last datagram is a normal one.
    const auto lengthOf = [](int n) -> std::size_t {
        if (n == 1)
            return 0;
        if (n == 2)
            return kDiscoveryBufferSize;
        if (n % 10 == 5)
            return kDiscoveryBufferSize + 1;
        return static_cast<std::size_t>(n) * 37 % kDiscoveryBufferSize;
    };
    Loopback net;
    std::vector<std::string> expected;
    for (int n = 1; n <= kCount; ++n) {
        net.Send(Numbered(n, lengthOf(n)));
        // Expected entries are built in sending order, so a failed receive must be reported at the
        // very position of its datagram.
        expected.push_back(lengthOf(n) > kDiscoveryBufferSize
                               ? "failed"
                               : std::to_string(n) + ":" + std::to_string(lengthOf(n)));
    }

    std::vector<std::string> seen;
    int ticks = 0;
    ListenHooks hooks;
    hooks.tick = [&] { ++ticks; };
    hooks.onReceiveFailed = [&] { seen.emplace_back("failed"); };
    // The bytes past `length` must be zero even after datagram 2 filled the whole buffer. So a
    // shorter datagram that follows a longer one must not show the longer one's leftovers.
    hooks.onDatagram = [&](const DiscoveryDatagram& d, std::size_t length) {
        // Which datagram it is shows in its bytes; one of no bytes follows the first.
        const int n = length == 0 ? 1 : d[0];
        seen.push_back(std::to_string(n) + ":" + std::to_string(length));
        const bool whole = std::all_of(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(length),
                                       [n](std::uint8_t b) { return b == n; });
        const bool zeroFilled = std::all_of(d.begin() + static_cast<std::ptrdiff_t>(length),
                                            d.end(), [](std::uint8_t b) { return b == 0; });
        EXPECT_TRUE(whole && zeroFilled) << "datagram " << n;
        // Returning true at datagram 64 ends listening as Found only once every earlier datagram
        // has been handed on.
        return n == kCount;
    };
    ListenPlan plan;
    plan.end = ListenClock::now() + 60s;
    plan.longestWait = 20ms;

    EXPECT_EQ(ListenForDatagrams(net.listener, plan, hooks), ListenEnd::Found);
    EXPECT_EQ(seen, expected);
    // Taken one a wait, they would need a wait each; taken together, one wait (a few should the
    // kernel hand some over late).
    EXPECT_LT(ticks, kCount / 2) << "what is queued is taken together";
}

} // namespace
} // namespace seekmark
