// Batch set-up against camsim bursts: 100 and 256 cameras, several of them sharing one factory
// address, all given new addresses from a range in one batch. Prints the time from Apply (the
// first packet) to the verified result (sent, waited, searched once, checked by MAC), next to the
// sum of the single-camera flow's waits for as many cameras (for each: the wait before the
// follow-up search and the search itself, measured here on one camera). Also the dry run's
// address probes. Run as root (it builds a namespace network):
//   bench_batch_apply [--cameras N]... [--shared N] [--timeout S]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/list_operations.h"
#include "lan/batch_check.h"
#include "lan/batch_operations.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using bench::Clock;
using bench::MillisecondsSince;

std::vector<ListedCamera> Search(const CommandLine& command) {
    return ListedCamerasOf(RunHeadlessSearch(command, [] { return false; }).cameras);
}

struct Timings {
    std::size_t listed = 0, ready = 0, done = 0;
    double dryRunMs = 0, sendMs = 0, delayMs = 0, searchMs = 0, verifyMs = 0, applyMs = 0;
    double singleMs = 0; // one camera, the single-camera flow's waits
};

// Sends `rows` (all Ready), waits as the wizard waits, searches once and verifies.
void Apply(const CommandLine& command, std::vector<BatchRow>& rows, Timings& t) {
    const auto start = Clock::now();
    const std::vector<std::string> answers = SendBatch(rows, SystemBatchSendHooks());
    t.sendMs = MillisecondsSince(start);
    const int delay = BatchSearchDelayMs(rows);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    t.delayMs = delay;
    const auto searchStart = Clock::now();
    const std::vector<ListedCamera> after = Search(command);
    t.searchMs = MillisecondsSince(searchStart);
    const auto verifyStart = Clock::now();
    VerifyBatch(rows, after, answers);
    t.verifyMs = MillisecondsSince(verifyStart);
    t.applyMs = MillisecondsSince(start);
}

Timings Run(int cameras, int shared, int timeoutSeconds) {
    testnet::TestNet net;
    // `shared` cameras fresh from the box on one factory address, in one camsim.
    std::vector<std::string> extra;
    for (int j = 1; j < shared; ++j) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:53:4d:20:00:%02x", j);
        extra.insert(extra.end(), {"--camera", std::string("mac=") + mac +
                                                   ",ip=192.168.1.168/24,title=Factory " +
                                                   std::to_string(j + 1) + ",password=sorel"});
    }
    const int factory = net.AddCamera(testnet::CameraOptions()
                                          .Address("192.168.1.168/24")
                                          .Mac("02:53:4d:20:00:00")
                                          .Set("title", "Factory 1")
                                          .Set("password", "sorel"));
    net.StartCamsim(factory, extra);
    // The others, each on an address of its own.
    const int burst = net.AddCamera(testnet::CameraOptions()
                                        .Address("10.77.1.1/16")
                                        .Mac("02:53:4d:30:00:00")
                                        .Set("title", "Burst")
                                        .Set("password", "sorel"));
    net.StartCamsim(burst, {"--burst", std::to_string(cameras - shared)});

    return testnet::RunInNamespace(net.HostNamespace(), [&] {
        Timings t;
        CommandLine command;
        command.timeoutSeconds = timeoutSeconds;
        const std::vector<ListedCamera> listed = Search(command);
        t.listed = listed.size();

        std::vector<MacBytes> macs;
        for (const ListedCamera& c : listed)
            macs.push_back(MacBytesOf(c.device.MacAddress));
        // One camera is kept aside for the single-camera figure.
        const MacBytes single = macs.back();
        macs.pop_back();
        RangeRequest range;
        range.first = *ParseIpv4("10.77.2.1");
        range.mask = *ParseIpv4("255.255.0.0");
        range.gateway = *ParseIpv4("10.77.0.254");
        const RangePlanResult plan = MakeRangePlan(macs, range, [&](Ipv4 a) {
            return std::any_of(listed.begin(), listed.end(),
                               [a](const ListedCamera& c) { return c.device.IpAddress == a; });
        });
        if (!plan.plan) {
            std::fprintf(stderr, "range: %s\n", plan.error.c_str());
            return t;
        }
        BatchLogin login;
        login.password = "sorel";

        // The dry run with this host's address probes (no HTTP login checks: the burst's
        // addresses exist only in its answers).
        BatchProbeHooks probes = SystemBatchProbeHooks();
        probes.checkLogin = nullptr;
        const auto dryStart = Clock::now();
        std::vector<BatchRow> rows = DryRunBatch(*plan.plan, listed, login, probes);
        t.dryRunMs = MillisecondsSince(dryStart);
        t.ready =
            static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& r) {
                return r.status == BatchStatus::Ready;
            }));

        Apply(command, rows, t);
        t.done =
            static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& r) {
                return r.status == BatchStatus::Done;
            }));

        // The single-camera flow's waits, measured on the camera kept aside: its packet, the
        // wizard's wait and the window's search (CommandLine's listening time as the window's).
        PlanEntry entry;
        entry.mac = single;
        entry.staticIp = true;
        entry.ip = *ParseIpv4("10.77.3.1");
        entry.mask = range.mask;
        entry.gateway = range.gateway;
        std::vector<BatchRow> one = CheckBatchPlan(BatchPlan{{entry}}, listed, login, {});
        Timings singleTimings;
        CommandLine windowSearch;
        windowSearch.timeoutSeconds = 5; // the window's search listens 5 s
        Apply(windowSearch, one, singleTimings);
        t.singleMs = one[0].status == BatchStatus::Done ? singleTimings.applyMs : -1;
        return t;
    });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int shared = 8;
    int timeout = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cameras") == 0)
            counts.push_back(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--shared") == 0)
            shared = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--timeout") == 0)
            timeout = std::atoi(argv[i + 1]);
    }
    if (counts.empty())
        counts = {100, 256};
    const auto& available = testnet::CheckAvailability();
    if (!available.available) {
        std::fprintf(stderr, "needs the namespace network: %s\n", available.reason.c_str());
        return 1;
    }
    std::printf("%d cameras of each batch share 192.168.1.168; follow-up search listens %d s\n",
                shared, timeout);
    for (int cameras : counts) {
        const Timings t = Run(cameras, shared, timeout);
        const std::size_t batch = t.listed > 0 ? t.listed - 1 : 0;
        std::printf("\n%d cameras: %zu listed, %zu in the batch, %zu ready, %zu done\n", cameras,
                    t.listed, batch, t.ready, t.done);
        std::printf("  dry run (address probes)          %9.1f ms\n", t.dryRunMs);
        std::printf("  Apply to verified                 %9.1f ms\n", t.applyMs);
        std::printf("    sending every camera            %9.1f ms\n", t.sendMs);
        std::printf("    the wait before the search      %9.1f ms\n", t.delayMs);
        std::printf("    the follow-up search            %9.1f ms\n", t.searchMs);
        std::printf("    checking each camera by MAC     %9.1f ms\n", t.verifyMs);
        if (t.singleMs < 0) {
            std::printf("  single-camera flow: the camera kept aside was not verified\n");
        } else {
            std::printf("  single-camera flow, one camera    %9.1f ms\n", t.singleMs);
            std::printf("  its waits summed over %3zu cameras %9.1f s (%.0f times the batch)\n",
                        batch, t.singleMs * static_cast<double>(batch) / 1000.0,
                        t.applyMs > 0 ? t.singleMs * static_cast<double>(batch) / t.applyMs : 0);
        }
        std::fflush(stdout);
    }
    return 0;
}
