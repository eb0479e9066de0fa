#include "cli/list_operations.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "discovery/discovery_socket.h"
#include "hostnet/host_operations.h"
#include "platform/udp_socket.h"

namespace seekmark {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Big enough for a thousand replies arriving at once; the kernel caps it at its configured
// maximum.
constexpr int kReceiveBufferBytes = 8 << 20;
// How often the interruption flag is looked at while nothing arrives.
constexpr int kPollMs = 200;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProcessRuns(std::string_view name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string comm = ReadText(entry.path() / "comm");
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ActiveHostFirewalls() {
    std::vector<std::string> active;
    if (ProcessRuns("firewalld"))
        active.emplace_back("firewalld");
    if (UfwEnabledIn(ReadText("/etc/ufw/ufw.conf")))
        active.emplace_back("ufw");
    return active;
}

HeadlessSearchResult RunHeadlessSearch(const CommandLine& command,
                                       const std::function<bool()>& interrupted) {
    HeadlessSearchResult result;
    SearchObservations& seen = result.seen;

    const std::vector<BroadcastInterface> up = UdpSocket::ListBroadcastInterfaces();
    for (const BroadcastInterface& i : up)
        seen.upInterfaces.push_back(i.name);
    std::vector<BroadcastInterface> targets = up;
    if (!command.interfaceName.empty()) {
        const auto chosen = std::find_if(up.begin(), up.end(), [&](const BroadcastInterface& i) {
            return i.name == command.interfaceName;
        });
        if (chosen == up.end()) {
            std::string names;
            for (const BroadcastInterface& i : up)
                names += (names.empty() ? "" : ", ") + i.name;
            result.error = "no interface '" + command.interfaceName +
                           "' is up with an IPv4 address (up: " +
                           (names.empty() ? std::string("none") : names) + ")";
            return result;
        }
        targets = {*chosen};
    }

    // As the window does: a crashed run's address goes, then this run makes its own.
    RemoveStaleAutoIpAliases();
    std::array<std::uint8_t, kDiscoveryBufferSize> buffer{};
    UdpSocket socket;
    DiscoverySocketHooks hooks;
    hooks.prepareAutoIpAlias = [] { PrepareAutoIpAlias(TheHostNetState()); };
    hooks.removeAutoIpAlias = [] { RemoveAutoIpAlias(TheHostNetState()); };
    hooks.sleep = [](int ms) { std::this_thread::sleep_for(milliseconds(ms)); };
    OpenDiscoverySocket(socket, buffer, hooks);
    if (!socket.IsOpen()) {
        const int error = errno;
        RemoveAutoIpAlias(TheHostNetState());
        result.error = std::string("cannot open a UDP socket: ") + std::strerror(error);
        return result;
    }
    socket.SetReceiveBufferSize(kReceiveBufferBytes);

    const std::span<const std::uint8_t> request =
        std::span<const std::uint8_t>(buffer).first(DiscoveryRequestWireLength(buffer));
    auto broadcast = [&] {
        for (const BroadcastInterface& i : targets) {
            if (socket.BroadcastOnInterface(i.index, request, kDiscoveryPort) &&
                std::find(seen.broadcastInterfaces.begin(), seen.broadcastInterfaces.end(),
                          i.name) == seen.broadcastInterfaces.end())
                seen.broadcastInterfaces.push_back(i.name);
        }
    };

    // Three requests, as the window sends, but spread over the first part of the listening time
    // rather than back to back: on a big site every camera answers each request at the same
    // instant, and a reply lost in one burst gets another chance in the next.
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(command.timeoutSeconds);
    const auto spacing = std::chrono::duration_cast<milliseconds>(end - start) / 5;
    std::array<Clock::time_point, 3> rounds = {start, start + spacing, start + 2 * spacing};
    std::size_t sent = 0;

    std::array<std::uint8_t, kDiscoveryBufferSize> datagram{};
    while (!result.interrupted) {
        const auto now = Clock::now();
        while (sent < rounds.size() && rounds[sent] <= now) {
            broadcast();
            ++sent;
        }
        if (now >= end)
            break;
        auto until = end;
        if (sent < rounds.size())
            until = std::min(until, rounds[sent]);
        const auto left = std::chrono::ceil<milliseconds>(until - now).count();
        const WaitResult ready =
            socket.WaitReadable(static_cast<int>(std::clamp<long long>(left, 0, kPollMs)));
        result.interrupted = interrupted && interrupted();
        if (ready == WaitResult::Failed)
            break;
        if (ready == WaitResult::TimedOut)
            continue;
        // Everything queued now, with a bound so that a socket failing over and over cannot
        // hold the loop.
        for (int taken = 0; taken < 4096; ++taken) {
            datagram.fill(0);
            const int n = socket.Receive(datagram);
            if (n == UdpSocket::kNothingPending)
                break;
            if (n == UdpSocket::kReceiveFailed ||
                result.cameras.Store(datagram, static_cast<std::size_t>(n)) ==
                    FoundCameras::Outcome::kNotAReply)
                ++seen.strayDatagrams;
        }
    }

    socket.Close();
    RemoveAutoIpAlias(TheHostNetState());
    if (result.cameras.Count() == 0 && !result.interrupted)
        seen.activeFirewalls = ActiveHostFirewalls();
    return result;
}

} // namespace seekmark
