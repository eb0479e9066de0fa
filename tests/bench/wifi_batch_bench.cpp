// Wi-Fi for many cameras against camsim: 20 and 50 cameras with Wi-Fi, each at an address of its
// own (one camsim serving them all, each address held by its namespace), put on an office network
// in one batch, half at fixed addresses, half on DHCP. Prints the time from the dry run to the
// verified result (reads, send, the one 35 s wait, the one search, the WLAN test of each by its
// wireless MAC), next to the single-camera flow's waits one camera at a time, computed from the
// same waits: for each camera its reads and its update (measured here on one camera), the 35 s
// countdown, the WLAN test's 3 s pause and its 5 s of listening. Run as root (it builds a
// namespace network):
//   bench_wifi_batch [--cameras N]... [--timeout S]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/list_operations.h"
#include "lan/batch_check.h"
#include "lan/batch_result.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"
#include "wireless/wifi_batch_operations.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

namespace {

using namespace seekmark;
using bench::Clock;
using bench::MillisecondsSince;

constexpr const char* kOffice = "00:1D:7E:4A:21:10|Office|Infrastructure|6|WPA2-PSK|92|WPA2PSK|AES";
constexpr const char* kKey = "office-bench-key";

std::vector<ListedCamera> Search(const CommandLine& command) {
    return ListedCamerasOf(RunHeadlessSearch(command, [] { return false; }).cameras);
}

// The settings every camera of the bench shares, as camsim keys.
std::string CameraKeys(int index) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:53:4d:40:00:%02x", index);
    return std::string("mac=") + mac + ",ip=10.77.0." + std::to_string(100 + index) +
           "/24,title=Wifi " + std::to_string(index) +
           ",password=sorel,header_version=02,info_version=5A,wireless=yes,rtsp_port=0,"
           "survey_network=" +
           kOffice + ",network_key=Office|" + kKey;
}

struct Timings {
    std::size_t listed = 0, ready = 0, done = 0;
    double dryRunMs = 0, sendMs = 0, waitMs = 0, searchMs = 0, totalMs = 0;
    double oneReadsMs = 0, oneSendMs = 0; // one camera alone, for the single-camera figure
};

WifiPlanEntry Entry(const ListedCamera& camera, int index) {
    WifiPlanEntry entry;
    entry.mac = MacBytesOf(camera.device.MacAddress);
    entry.ssid = "Office";
    entry.security = WifiSecurity::Wpa;
    entry.key = kKey;
    if (index % 2 == 0) {
        entry.staticIp = true;
        entry.ip = *ParseIpv4("10.77.0." + std::to_string(160 + index));
        entry.mask = *ParseIpv4("255.255.255.0");
        entry.gateway = *ParseIpv4("10.77.0.254");
    }
    entry.line = index + 2;
    return entry;
}

Timings Run(int cameras, int timeoutSeconds) {
    testnet::TestNet net;
    // One namespace holds every camera's address; one camsim serves them all, each at its own.
    const int base = net.AddCamera(testnet::CameraOptions()
                                       .Address("10.77.0.100/24")
                                       .Mac("02:53:4d:40:00:00")
                                       .Set("title", "Wifi 0")
                                       .Set("password", "sorel")
                                       .Set("header_version", "02")
                                       .Set("info_version", "5A")
                                       .Set("wireless", "yes")
                                       .Set("rtsp_port", "0")
                                       .Set("survey_network", kOffice)
                                       .Set("network_key", std::string("Office|") + kKey));
    std::vector<std::string> extra;
    for (int i = 1; i < cameras; ++i) {
        const auto added = testnet::RunCommandIn(
            net.CameraNamespace(base),
            {"ip", "addr", "add", "10.77.0." + std::to_string(100 + i) + "/24", "dev", "eth0"});
        if (!added.Ok()) {
            std::fprintf(stderr, "%s\n", added.Describe().c_str());
            return {};
        }
        extra.insert(extra.end(), {"--camera", CameraKeys(i)});
    }
    net.StartCamsim(base, extra);

    return testnet::RunInNamespace(net.HostNamespace(), [&] {
        Timings t;
        CommandLine command;
        command.timeoutSeconds = timeoutSeconds;
        const std::vector<ListedCamera> listed = Search(command);
        t.listed = listed.size();
        BatchLogin login;
        login.password = "sorel";

        // The single-camera figure's measured part: one camera read and sent its update alone
        // (the last one, left out of the batch).
        const ListedCamera& single = listed.back();
        const WifiPlan one{{Entry(single, 1)}};
        const auto oneStart = Clock::now();
        std::vector<WifiBatchRow> oneRows =
            DryRunWifiBatch(one, std::span(&single, 1), login, SystemWifiProbeHooks());
        t.oneReadsMs = MillisecondsSince(oneStart);
        const auto sendStart = Clock::now();
        SendWifiBatch(oneRows, SystemWifiApplyHooks());
        t.oneSendMs = MillisecondsSince(sendStart);

        WifiPlan plan;
        for (std::size_t i = 0; i + 1 < listed.size(); ++i)
            plan.entries.push_back(Entry(listed[i], static_cast<int>(i)));
        const auto start = Clock::now();
        std::vector<WifiBatchRow> rows =
            DryRunWifiBatch(plan, listed, login, SystemWifiProbeHooks());
        t.dryRunMs = MillisecondsSince(start);
        t.ready =
            static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& r) {
                return r.status == BatchStatus::Ready;
            }));

        WifiApplyHooks hooks = SystemWifiApplyHooks();
        Clock::time_point waitStart{};
        const auto applyStart = Clock::now();
        hooks.announceWait = [&](const std::string&) {
            t.sendMs = MillisecondsSince(applyStart);
            waitStart = Clock::now();
        };
        hooks.search = [&] {
            t.waitMs = MillisecondsSince(waitStart);
            const auto searchStart = Clock::now();
            FollowUpSearchResult result{Search(command), {}};
            t.searchMs = MillisecondsSince(searchStart);
            return result;
        };
        rows = ApplyWifiBatch(std::move(rows), hooks);
        t.totalMs = MillisecondsSince(start);
        t.done = static_cast<std::size_t>(std::count_if(
            rows.begin(), rows.end(), [](const auto& r) { return r.status == BatchStatus::Done; }));
        for (const WifiBatchRow& row : rows)
            if (row.status != BatchStatus::Done)
                std::fprintf(stderr, "  %s: %s %s\n", FormatMacBytes(row.mac).c_str(),
                             std::string(BatchStatusText(row.status)).c_str(), row.detail.c_str());
        return t;
    });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int timeout = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cameras") == 0)
            counts.push_back(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--timeout") == 0)
            timeout = std::atoi(argv[i + 1]);
    }
    if (counts.empty())
        counts = {20, 50};
    const auto& available = testnet::CheckAvailability();
    if (!available.available) {
        std::fprintf(stderr, "needs the namespace network: %s\n", available.reason.c_str());
        return 1;
    }
    std::printf("each batch: half the cameras at fixed addresses, half on DHCP; the search after "
                "the wait listens %d s\n",
                timeout);
    const double singleWaitsMs = kWlanJoinWaitMs + kWlanTestSettleMs + kWlanTestListenMs;
    for (int cameras : counts) {
        const Timings t = Run(cameras, timeout);
        const std::size_t batch = t.listed > 0 ? t.listed - 1 : 0;
        std::printf("\n%d cameras: %zu listed, %zu in the batch, %zu ready, %zu done\n", cameras,
                    t.listed, batch, t.ready, t.done);
        std::printf("  dry run to verified               %9.1f s\n", t.totalMs / 1000);
        std::printf("    dry run (reads, probes)         %9.1f ms\n", t.dryRunMs);
        std::printf("    sending every camera            %9.1f ms\n", t.sendMs);
        std::printf("    the one wait to join            %9.1f ms\n", t.waitMs);
        std::printf("    the one search, WLAN test each  %9.1f ms\n", t.searchMs);
        const double oneMs = t.oneReadsMs + t.oneSendMs + singleWaitsMs;
        std::printf("  single-camera flow, one camera    %9.1f s (reads %.0f ms, update %.0f ms, "
                    "waits %.0f s)\n",
                    oneMs / 1000, t.oneReadsMs, t.oneSendMs, singleWaitsMs / 1000);
        std::printf("  one at a time for %3zu cameras     %9.1f s (%.1f times the batch)\n", batch,
                    oneMs * static_cast<double>(batch) / 1000,
                    t.totalMs > 0 ? oneMs * static_cast<double>(batch) / t.totalMs : 0);
        std::fflush(stdout);
    }
    return 0;
}
