#include "nethelper/probe_limit.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/netlink_linux.h"

namespace seekmark::nethelper {

namespace {

constexpr std::string_view kSlotPrefix = "seekmark-probe/";

// A name under the prefix that nobody can foresee, so that nobody can bind it first.
std::string RandomSlotName() {
    std::uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        return {};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(kSlotPrefix) + hex;
}

using Clock = std::chrono::steady_clock; // the system's monotonic clock, the same for all

struct Now {
    std::uint64_t milliseconds = 0;
    std::uint32_t turn = 0;
};

Now TurnNow() {
    const auto milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
    return {milliseconds, ProbeTurnAt(milliseconds)};
}

// A booking of user `uid`'s, its turn still to be set.
linuxnet::RouteEntry BookingOf(uid_t uid) {
    linuxnet::RouteEntry booking;
    booking.table = kProbeScheduleTable;
    booking.destination = htonl(uid);
    booking.destinationLength = 32;
    booking.type = RTN_BLACKHOLE;
    booking.scope = RT_SCOPE_UNIVERSE;
    booking.protocol = linuxnet::kProgramRouteProtocol;
    return booking;
}

int Bookings(std::vector<linuxnet::RouteEntry>& bookings) {
    return linuxnet::DumpRoutes(kProbeScheduleTable, linuxnet::kProgramRouteProtocol, bookings);
}

// Removes the spent ones of `bookings` (anyone's: they bound nothing any more); the others.
std::vector<linuxnet::RouteEntry> RemoveSpent(const std::vector<linuxnet::RouteEntry>& bookings,
                                              std::uint32_t now) {
    std::vector<linuxnet::RouteEntry> live;
    for (const auto& entry : bookings) {
        if (IsSpentProbeTurn(entry.priority, now))
            linuxnet::DeleteRoute(entry);
        else
            live.push_back(entry);
    }
    return live;
}

} // namespace

ProbeSlot::ProbeSlot(uid_t uid) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool bound = false;
    for (int attempt = 0; fd_ >= 0 && attempt < 8 && !bound; ++attempt) {
        const std::string name = RandomSlotName();
        if (name.empty())
            break;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract: a zero first
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    // Counted after our own name is bound: of helpers counting at once, each sees the others.
    int held = 0;
    if (!bound || linuxnet::CountOwnedAbstractSockets(kSlotPrefix, uid, held) != 0 ||
        held > kProbesInFlightPerUser)
        error_ = EAGAIN;
}

ProbeSlot::~ProbeSlot() {
    if (fd_ >= 0)
        close(fd_);
}

ProbeTurns::~ProbeTurns() {
    if (!last_)
        return;
    while (!IsSpentProbeTurn(*last_, TurnNow().turn))
        std::this_thread::sleep_for(std::chrono::milliseconds(kProbeTurnMs));
    std::vector<linuxnet::RouteEntry> bookings;
    if (Bookings(bookings) == 0)
        RemoveSpent(bookings, TurnNow().turn);
}

int ProbeTurns::Take() {
    linuxnet::RouteEntry booking = BookingOf(uid_);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<linuxnet::RouteEntry> bookings;
        if (const int error = Bookings(bookings); error != 0)
            return error;
        const Now now = TurnNow();
        std::vector<std::uint32_t> booked;
        for (const auto& entry : RemoveSpent(bookings, now.turn))
            if (entry.destination == booking.destination)
                booked.push_back(entry.priority);
        // Another helper of the user may book a turn after the list was read: then the next.
        int error = EEXIST;
        while (error == EEXIST) {
            const auto free = FirstFreeProbeTurn(now.turn, booked);
            if (!free)
                return EAGAIN;
            booking.priority = *free;
            error = linuxnet::AddRoute(booking);
            booked.push_back(*free);
        }
        if (error != 0)
            return error;
        // Held up between reading the clock and booking, the turn may be past and served
        // already: then it does not count.
        if (IsLateProbeTurn(booking.priority, TurnNow().turn)) {
            linuxnet::DeleteRoute(booking);
            continue;
        }
        last_ = booking.priority;
        const std::uint32_t ahead = booking.priority - now.turn; // modulo 2^32
        const std::uint64_t start = (now.milliseconds / kProbeTurnMs + ahead) * kProbeTurnMs;
        std::this_thread::sleep_until(Clock::time_point(std::chrono::milliseconds(start)));
        return 0;
    }
    return EAGAIN;
}

} // namespace seekmark::nethelper
