// Batch set-up against camsim bursts, as root and as an ordinary user side by side: 100 and 256
// cameras, several of them sharing one factory address, all given new addresses from a range in
// one batch (the dry run, then Apply to the verified result: sent, waited, searched once, checked
// by MAC), and a dry run of as many cameras as the first batch of which some (`--silent`, 20) do
// not answer. Run as root (it builds a namespace network):
//   bench_batch_apply [--cameras N]... [--shared N] [--silent N] [--timeout S] [--repeat N]
//                     [--user UID] [--ping-group RANGE] [--single-camera]
//                     [--probes-each-alone]
//
// Each run builds a network of its own and runs the program's side in a process of its own in its
// host namespace, the two users taking turns: as root, and as the ordinary user UID (64101 unless
// given). Both run a copy of this program beside a copy of the network helper that carries the
// package's file capabilities (tests/e2e/capable_copy.h), so that what the ordinary user's side
// may do comes from the helper alone, as where the package is installed. `--ping-group` sets the
// host namespace's net.ipv4.ping_group_range ("0 2147483647", the default, is what systemd sets
// on a Debian host and lets every user's echo requests go on ping sockets; "1 0", the kernel's
// own default, lets nobody's, so that an ordinary user's echo requests go through the helper).
// With `--single-camera`, one camera of each batch is kept aside and set up alone afterwards: the
// single-camera flow's waits (the wait before the follow-up search and the window's search).
// With `--probes-each-alone` the program's side asks no set of addresses together: each address is
// probed on its own, 32 at a time, as before sets were asked (for root nothing changes; an
// ordinary user's probes then go to the helper one after another).
//
// The program's side: `bench_batch_apply --program-side [--timeout S] [--dry-run-only]
// [--silent-address A] [--single-camera] [--probes-each-alone]`, its figures on standard error
// as "figure KEY=VALUE" lines.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/ipv4.h"
#include "cli/command_line.h"
#include "cli/list_operations.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "lan/batch_check.h"
#include "lan/batch_operations.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "platform/module_loader.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/capable_copy.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using bench::Clock;
using bench::MillisecondsSince;

// ---------------------------------------------------------------------------------------------
// The program's side, in the host namespace, as whichever user started it.

void Figure(const char* key, double value) {
    std::fprintf(stderr, "figure %s=%.1f\n", key, value);
}

std::vector<ListedCamera> Search(const CommandLine& command) {
    // As the command-line batch does, the temporary link-local address stays from the first
    // search to the last check.
    return ListedCamerasOf(
        RunHeadlessSearch(command, [] { return false; }, AutoIpAliasAfterSearch::kKeep).cameras);
}

std::size_t Count(const std::vector<BatchRow>& rows, BatchStatus status) {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [status](const BatchRow& r) { return r.status == status; }));
}

struct ApplyTimings {
    double sendMs = 0, delayMs = 0, searchMs = 0, verifyMs = 0, applyMs = 0;
};

// Sends `rows` (the Ready ones), waits as the wizard waits, searches once and verifies.
ApplyTimings Apply(const CommandLine& command, std::vector<BatchRow>& rows) {
    ApplyTimings t;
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
    return t;
}

struct ProgramSideOptions {
    int timeoutSeconds = 5;
    bool dryRunOnly = false;
    bool singleCamera = false;
    bool probesEachAlone = false;
    std::optional<Ipv4> silentAddress; // a camera that does not answer, for one login alone
};

int ProgramSide(const ProgramSideOptions& options) {
    Figure("uid", getuid());
    CommandLine command;
    command.timeoutSeconds = options.timeoutSeconds;
    const std::vector<ListedCamera> listed = Search(command);
    Figure("listed", static_cast<double>(listed.size()));

    std::vector<MacBytes> macs;
    for (const ListedCamera& c : listed)
        macs.push_back(MacBytesOf(c.device.MacAddress));
    std::optional<MacBytes> single;
    if (options.singleCamera && !macs.empty()) {
        single = macs.back();
        macs.pop_back();
    }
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
        RemoveAutoIpAlias(TheHostNetState());
        return 1;
    }
    BatchLogin login;
    login.password = "sorel";

    // The dry run as the program runs it: the planned addresses probed, then the login checks,
    // a few at a time. The first login check's start divides the two.
    BatchProbeHooks hooks = SystemBatchProbeHooks();
    if (options.probesEachAlone)
        hooks.addressSetAnswers = nullptr;
    const BatchLoginCheck checkLogin = hooks.checkLogin;
    std::mutex lock;
    std::optional<Clock::time_point> firstLogin;
    std::map<int, int> loginAnswers; // by CheckCameraLogin's answer
    hooks.checkLogin = [&](const ListedCamera& camera, const std::string& userName,
                           const std::string& password) {
        {
            const std::lock_guard guard(lock);
            if (!firstLogin)
                firstLogin = Clock::now();
        }
        const int answer = checkLogin(camera, userName, password);
        const std::lock_guard guard(lock);
        ++loginAnswers[answer];
        return answer;
    };
    const auto dryStart = Clock::now();
    std::vector<BatchRow> rows = DryRunBatch(*plan.plan, listed, login, hooks);
    const auto dryEnd = Clock::now();
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    Figure("batch", static_cast<double>(rows.size()));
    Figure("dry_run_ms", ms(dryEnd - dryStart));
    Figure("probes_ms", ms(firstLogin.value_or(dryEnd) - dryStart));
    Figure("logins_ms", firstLogin ? ms(dryEnd - *firstLogin) : 0);
    int logins = 0;
    for (const auto& [answer, count] : loginAnswers) {
        logins += count;
        // Accepted (a stream mode), refused, unreachable, beyond a router.
        Figure(answer > 0     ? "logins_accepted"
               : answer == 0  ? "logins_refused"
               : answer == -1 ? "logins_unreachable"
                              : "logins_beyond_router",
               count);
    }
    Figure("logins", logins);
    Figure("ready", static_cast<double>(Count(rows, BatchStatus::Ready)));
    Figure("refused", static_cast<double>(Count(rows, BatchStatus::Refused)));

    if (options.silentAddress) {
        const auto silent = std::find_if(listed.begin(), listed.end(), [&](const ListedCamera& c) {
            return c.device.IpAddress == *options.silentAddress;
        });
        if (silent != listed.end()) {
            const auto start = Clock::now();
            const int answer = checkLogin(*silent, login.userName, login.password);
            Figure("login_timeout_ms", MillisecondsSince(start));
            Figure("login_timeout_answer", answer);
        }
    }

    if (!options.dryRunOnly) {
        const ApplyTimings t = Apply(command, rows);
        Figure("apply_ms", t.applyMs);
        Figure("send_ms", t.sendMs);
        Figure("delay_ms", t.delayMs);
        Figure("search_ms", t.searchMs);
        Figure("verify_ms", t.verifyMs);
        Figure("done", static_cast<double>(Count(rows, BatchStatus::Done)));
    }

    if (single) {
        // The single-camera flow's waits, on the camera kept aside: its packet, the wizard's wait
        // and the window's search (5 s of listening).
        PlanEntry entry;
        entry.mac = *single;
        entry.staticIp = true;
        entry.ip = *ParseIpv4("10.77.3.1");
        entry.mask = range.mask;
        entry.gateway = range.gateway;
        std::vector<BatchRow> one = CheckBatchPlan(BatchPlan{{entry}}, listed, login, {});
        CommandLine windowSearch;
        windowSearch.timeoutSeconds = 5;
        const ApplyTimings t = Apply(windowSearch, one);
        Figure("single_ms", one[0].status == BatchStatus::Done ? t.applyMs : -1);
    }
    RemoveAutoIpAlias(TheHostNetState());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The runs, from outside: a network for each, the program's side started in its host namespace.

constexpr const char* kFactoryAddress = "192.168.1.168";

struct Scenario {
    int cameras = 0;
    int silent = 0; // of the burst, the last ones: they answer the search and nothing else
    bool dryRunOnly = false;
    std::string Name() const {
        return std::to_string(cameras) + " cameras" +
               (silent > 0 ? ", " + std::to_string(silent) + " silent" : "");
    }
};

struct Options {
    std::vector<int> counts;
    int shared = 8;
    int silent = 20;
    int timeoutSeconds = 5;
    int repeat = 1;
    uid_t user = 64101;
    std::string pingGroup = "0 2147483647";
    bool singleCamera = false;
    bool probesEachAlone = false;
};

using RunFigures = std::map<std::string, double>;

// The burst's camera k (1-based): 10.77.1.1 and the addresses after it, as camsim numbers them.
std::string BurstAddress(int k) {
    return FormatIpv4(Ipv4FromHostValue(Ipv4ToHostValue(*ParseIpv4("10.77.1.1")) +
                                        static_cast<std::uint32_t>(k - 1)));
}

std::optional<RunFigures> RunOnce(const Scenario& scenario, bool ordinaryUser,
                                  const testnet::CapableCopy& install, const std::string& program,
                                  const Options& options) {
    testnet::TestNetOptions netOptions;
    netOptions.host_address = "10.77.0.1/16"; // the burst's addresses and the range on the link
    testnet::TestNet net(netOptions);
    // `shared` cameras fresh from the box on one factory address, in one camsim.
    const int shared = std::min(options.shared, scenario.cameras);
    std::vector<std::string> extra;
    for (int j = 1; j < shared; ++j) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:53:4d:20:00:%02x", j);
        extra.insert(extra.end(), {"--camera", std::string("mac=") + mac +
                                                   ",ip=" + kFactoryAddress + "/24,title=Factory " +
                                                   std::to_string(j + 1) + ",password=sorel"});
    }
    const int factory = net.AddCamera(testnet::CameraOptions()
                                          .Address(std::string(kFactoryAddress) + "/24")
                                          .Mac("02:53:4d:20:00:00")
                                          .Set("title", "Factory 1")
                                          .Set("password", "sorel"));
    net.StartCamsim(factory, extra);
    // The others, each on an address of its own, in one camsim whose namespace holds the
    // addresses of those that answer (their pings, logins and set packets reach it); the silent
    // ones' addresses are nobody's.
    const int burstCount = scenario.cameras - shared;
    const int burst = net.AddCamera(testnet::CameraOptions()
                                        .Address(BurstAddress(1) + "/16")
                                        .Mac("02:53:4d:30:00:00")
                                        .Set("title", "Burst")
                                        .Set("password", "sorel"));
    const std::filesystem::path batch = net.TempDir() / "burst-addresses";
    {
        std::ofstream lines(batch);
        for (int k = 2; k <= burstCount - scenario.silent; ++k)
            lines << "address add " << BurstAddress(k) << "/16 dev eth0\n";
    }
    const auto added =
        testnet::RunCommandIn(net.CameraNamespace(burst), {"ip", "-batch", batch.string()});
    if (!added.Ok()) {
        std::fprintf(stderr, "%s\n", added.Describe().c_str());
        return std::nullopt;
    }
    net.StartCamsim(burst, {"--burst", std::to_string(burstCount)});
    const auto ping = net.RunInHostCommand(
        {"sysctl", "-q", "-w", "net.ipv4.ping_group_range=" + options.pingGroup});
    if (!ping.Ok()) {
        std::fprintf(stderr, "%s\n", ping.Describe().c_str());
        return std::nullopt;
    }

    std::vector<std::string> argv;
    if (ordinaryUser) {
        const std::string user = std::to_string(options.user);
        argv = {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--"};
    }
    argv.insert(argv.end(), {install.Path(program), "--program-side", "--timeout",
                             std::to_string(options.timeoutSeconds)});
    if (scenario.dryRunOnly)
        argv.push_back("--dry-run-only");
    if (scenario.silent > 0)
        argv.insert(argv.end(), {"--silent-address", BurstAddress(burstCount)});
    if (options.singleCamera)
        argv.push_back("--single-camera");
    if (options.probesEachAlone)
        argv.push_back("--probes-each-alone");
    const auto run = net.RunInHostCommand(argv, std::chrono::minutes(20));
    RunFigures figures;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (line.rfind("figure ", 0) == 0 && equals != std::string::npos)
            figures[line.substr(7, equals - 7)] = std::atof(line.c_str() + equals + 1);
    }
    if (!run.Ok() || !figures.count("dry_run_ms")) {
        std::fprintf(stderr, "%s\n", run.Describe().c_str());
        return std::nullopt;
    }
    return figures;
}

// Each figure's runs, for each user.
struct Results {
    std::map<std::string, bench::Figures> root, user;
};

void PrintRun(const Scenario& scenario, bool ordinaryUser, const RunFigures& f) {
    const auto get = [&](const char* key) {
        const auto it = f.find(key);
        return it == f.end() ? 0.0 : it->second;
    };
    std::printf("  %-22s %-13s uid %5.0f: %3.0f listed, %3.0f in the batch, %3.0f ready, "
                "dry run %7.1f ms (probes %7.1f, %3.0f logins %7.1f: %.0f accepted, %.0f "
                "unreachable)",
                scenario.Name().c_str(), ordinaryUser ? "ordinary user" : "root", get("uid"),
                get("listed"), get("batch"), get("ready"), get("dry_run_ms"), get("probes_ms"),
                get("logins"), get("logins_ms"), get("logins_accepted"), get("logins_unreachable"));
    if (f.count("apply_ms"))
        std::printf(", Apply %7.1f ms (%3.0f done)", get("apply_ms"), get("done"));
    if (f.count("login_timeout_ms"))
        std::printf(", one login time-out %7.1f ms", get("login_timeout_ms"));
    if (f.count("single_ms"))
        std::printf(", one camera alone %7.1f ms", get("single_ms"));
    std::printf("\n");
    std::fflush(stdout);
}

std::string Cell(const bench::Figures& f) {
    if (f.runs.empty())
        return "-";
    // Seconds, or milliseconds below one second.
    const bool seconds = f.Median() >= 1000;
    const auto number = [&](double value) {
        char text[32];
        if (seconds)
            std::snprintf(text, sizeof text, "%.1f", value / 1000);
        else
            std::snprintf(text, sizeof text, "%.0f", value);
        return std::string(text);
    };
    std::string cell = number(f.Median()) + (seconds ? " s" : " ms");
    if (f.runs.size() > 1)
        cell += " (" + number(f.Min()) + "-" + number(f.Max()) + ")";
    return cell;
}

void PrintRow(const std::string& name, const bench::Figures& root, const bench::Figures& user) {
    char ratio[32] = "-";
    if (!root.runs.empty() && !user.runs.empty() && root.Median() > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f", user.Median() / root.Median());
    std::printf("| %s | %s | %s | %s |\n", name.c_str(), Cell(root).c_str(), Cell(user).c_str(),
                ratio);
}

int Bench(const Options& options) {
    const auto& available = testnet::CheckAvailability();
    if (!available.available) {
        std::fprintf(stderr, "needs the namespace network: %s\n", available.reason.c_str());
        return 1;
    }
    const std::filesystem::path self = ProgramPath();
    const std::string program = self.filename().string();
    const testnet::CapableCopy install("seekmark-bench-",
                                       {self, self.parent_path() / "seekmark-nethelper"});
    if (!install.Granted().Ok()) {
        std::fprintf(stderr, "%s\n", install.Granted().Describe().c_str());
        return 1;
    }
    std::vector<Scenario> scenarios;
    for (const int cameras : options.counts)
        scenarios.push_back({cameras, 0, false});
    if (options.silent > 0)
        scenarios.push_back({options.counts.front(), options.silent, true});

    std::printf("%d cameras of each batch share %s; searches listen %d s; ping_group_range \"%s\"; "
                "ordinary user %u\n",
                options.shared, kFactoryAddress, options.timeoutSeconds, options.pingGroup.c_str(),
                static_cast<unsigned>(options.user));
    std::map<std::string, Results> results;
    for (int round = 0; round < options.repeat; ++round) {
        for (const Scenario& scenario : scenarios) {
            // The users take turns at going first.
            for (const bool ordinaryUser : {round % 2 == 1, round % 2 == 0}) {
                const auto figures = RunOnce(scenario, ordinaryUser, install, program, options);
                if (!figures) {
                    std::printf("  %s, %s: the run failed (above)\n", scenario.Name().c_str(),
                                ordinaryUser ? "ordinary user" : "root");
                    continue;
                }
                PrintRun(scenario, ordinaryUser, *figures);
                Results& r = results[scenario.Name()];
                for (const auto& [key, value] : *figures)
                    (ordinaryUser ? r.user : r.root)[key].runs.push_back(value);
            }
        }
    }

    std::printf("\nMedians of %d run(s) each (min-max):\n\n", options.repeat);
    std::printf("| scenario | root | ordinary user | ratio |\n|---|---|---|---|\n");
    for (const Scenario& scenario : scenarios) {
        Results& r = results[scenario.Name()];
        PrintRow(scenario.Name() + ": dry run", r.root["dry_run_ms"], r.user["dry_run_ms"]);
        PrintRow(scenario.Name() + ": its address probes", r.root["probes_ms"],
                 r.user["probes_ms"]);
        PrintRow(scenario.Name() + ": its login checks", r.root["logins_ms"], r.user["logins_ms"]);
        if (!scenario.dryRunOnly)
            PrintRow(scenario.Name() + ": Apply to verified", r.root["apply_ms"],
                     r.user["apply_ms"]);
        if (scenario.silent > 0)
            PrintRow(scenario.Name() + ": one login time-out", r.root["login_timeout_ms"],
                     r.user["login_timeout_ms"]);
        if (options.singleCamera)
            PrintRow(scenario.Name() + ": one camera alone", r.root["single_ms"],
                     r.user["single_ms"]);
    }
    // The goal for the silent cameras: within two login time-outs of root's dry run of as many
    // cameras that all answer.
    for (const Scenario& scenario : scenarios) {
        if (scenario.silent == 0)
            continue;
        Results& silent = results[scenario.Name()];
        const Scenario plain{scenario.cameras, 0, false};
        if (!results.count(plain.Name()))
            continue;
        const double timeout = silent.root["login_timeout_ms"].Median();
        const double bound = 2 * timeout + results[plain.Name()].root["dry_run_ms"].Median();
        std::printf("\n%s: 2 x one login time-out (%.1f s) + root's dry run of %s (%.1f s) = "
                    "%.1f s; root %.1f s, ordinary user %.1f s\n",
                    scenario.Name().c_str(), timeout / 1000, plain.Name().c_str(),
                    results[plain.Name()].root["dry_run_ms"].Median() / 1000, bound / 1000,
                    silent.root["dry_run_ms"].Median() / 1000,
                    silent.user["dry_run_ms"].Median() / 1000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool programSide = false;
    ProgramSideOptions side;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--program-side") {
            programSide = true;
        } else if (option == "--dry-run-only") {
            side.dryRunOnly = true;
        } else if (option == "--single-camera") {
            side.singleCamera = options.singleCamera = true;
        } else if (option == "--probes-each-alone") {
            side.probesEachAlone = options.probesEachAlone = true;
        } else if (option == "--silent-address") {
            side.silentAddress = ParseIpv4(value);
            ++i;
        } else if (option == "--cameras") {
            options.counts.push_back(std::atoi(value));
            ++i;
        } else if (option == "--shared") {
            options.shared = std::atoi(value);
            ++i;
        } else if (option == "--silent") {
            options.silent = std::atoi(value);
            ++i;
        } else if (option == "--timeout") {
            side.timeoutSeconds = options.timeoutSeconds = std::atoi(value);
            ++i;
        } else if (option == "--repeat") {
            options.repeat = std::max(1, std::atoi(value));
            ++i;
        } else if (option == "--user") {
            options.user = static_cast<uid_t>(std::atoi(value));
            ++i;
        } else if (option == "--ping-group") {
            options.pingGroup = value;
            ++i;
        } else {
            std::fprintf(stderr, "bench_batch_apply: unknown option %s (see the source's head)\n",
                         option.c_str());
            return 2;
        }
    }
    if (programSide)
        return ProgramSide(side);
    if (options.counts.empty())
        options.counts = {100, 256};
    return Bench(options);
}
