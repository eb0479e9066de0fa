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
#include "discovery/listen_operations.h"
#include "hostnet/host_operations.h"
#include "platform/host_network.h"
#include "platform/udp_socket.h"

namespace seekmark {

namespace {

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
                                       const std::function<bool()>& interrupted,
                                       AutoIpAliasAfterSearch alias) {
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

    // The temporary link-local address needs an interface besides loopback to sit on. Without
    // one there is nothing to arrange (and nowhere to broadcast, which the explanation of an
    // empty result says); a kernel that does not list its interfaces is an error.
    const AdapterList adapters = SystemHostNetwork().ListAdapters();
    if (adapters.error != 0 && adapters.error != ENODATA) {
        result.error = std::string("cannot read the network interfaces from the kernel: ") +
                       std::strerror(adapters.error);
        return result;
    }
    const bool hasInterface = adapters.error == 0 && !adapters.adapters.empty();

    // As the window does: a crashed run's address goes, then this run makes its own.
    RemoveStaleAutoIpAliases();
    std::array<std::uint8_t, kDiscoveryBufferSize> buffer{};
    UdpSocket socket;
    DiscoverySocketHooks hooks;
    hooks.prepareAutoIpAlias = [hasInterface] {
        if (hasInterface)
            PrepareAutoIpAlias(TheHostNetState());
    };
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
    const auto start = ListenClock::now();
    ListenPlan plan;
    plan.end = start + std::chrono::seconds(command.timeoutSeconds);
    const auto spacing = std::chrono::duration_cast<milliseconds>(plan.end - start) / 5;
    plan.sendAt = {start, start + spacing, start + 2 * spacing};
    plan.longestWait = milliseconds(kPollMs);

    ListenHooks listening;
    listening.sendRound = broadcast;
    listening.onDatagram = [&](const DiscoveryDatagram& datagram, std::size_t length) {
        if (StoreFoundReply(result.cameras, datagram, length) == FoundReply::kNotAReply)
            ++seen.strayDatagrams;
        return false; // every camera that answers is wanted
    };
    listening.onReceiveFailed = [&] { ++seen.strayDatagrams; };
    listening.stopRequested = [&] {
        result.interrupted = interrupted && interrupted();
        return result.interrupted;
    };
    ListenForDatagrams(socket, plan, listening);

    socket.Close();
    if (alias == AutoIpAliasAfterSearch::kRemove)
        RemoveAutoIpAlias(TheHostNetState());
    if (result.cameras.Count() == 0 && !result.interrupted)
        seen.activeFirewalls = ActiveHostFirewalls();
    return result;
}

} // namespace seekmark
