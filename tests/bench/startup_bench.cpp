// Start-up: from exec of the program to its main window mapped on the X server, to its first
// discovery request, to the last of three cameras answering it, and the program's resident memory
// at rest after that search; next to a bare Qt window of the same size started the same way. Both
// run in the host namespace of a test network (the program broadcasts), a host without a 169.254
// address, with three simulated cameras, on an Xvfb server of this bench's own. The bench watches
// the root window for MapNotify through its own X connection, so the map is taken when the server
// maps the window, with nothing polled. The request and the replies are taken from the cameras'
// journals (each camera writes the request down, with the time, right before it answers; the
// program lists each camera's row as its answer arrives). Asserts nothing.
//
//   bench_startup [--repeat N] [--idle-seconds S] [--program PATH]...
// Each --program is measured in turn, so that two builds can be compared in one run. By default:
// the shipped program (it opens the firewall of the namespace it runs in, with its real commands)
// and Seekmark-simnet (its firewall commands and message boxes recorded, not run). Resident memory
// is read S seconds after exec (default 9: the first search has ended by then), for the bare
// window at the same time; the mappings that hold the most of it are listed for the last run of
// each program.
// Needs root (it builds network namespaces) and Xvfb.

#include <QApplication>
#include <QWidget>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark::bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The bare window: what any Qt program of this size costs to appear.
int BareWindow(int argc, char** argv, int width, int height) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(width, height);
    window.show();
    return app.exec();
}

pid_t Spawn(int namespaceFd, const std::vector<std::string>& argv,
            const std::vector<std::string>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (setns(namespaceFd, CLONE_NEWNET) != 0)
            _exit(126);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    return pid;
}

struct Mapped {
    double ms = 0;
    int width = 0;
    int height = 0;
};

// Waits for the first top-level window mapped from now on.
std::optional<Mapped> WaitForMap(xcb_connection_t* x, Clock::time_point start,
                                 std::chrono::seconds limit) {
    const int fd = xcb_get_file_descriptor(x);
    while (Clock::now() - start < limit) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tick{0, 20000};
            select(fd + 1, &set, nullptr, nullptr, &tick);
            continue;
        }
        const auto now = Clock::now();
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                Mapped m;
                m.ms = std::chrono::duration<double, std::milli>(now - start).count();
                xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(x, xcb_get_geometry(x, map->window), nullptr);
                if (g != nullptr) {
                    m.width = g->width;
                    m.height = g->height;
                    std::free(g);
                }
                std::free(event);
                return m;
            }
        }
        std::free(event);
    }
    return std::nullopt;
}

void Drain(xcb_connection_t* x) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        std::free(event);
}

// The journal time (milliseconds of the system clock) of each discovery request a camera wrote
// down after its first `skip` ones.
std::vector<long long> RequestTimes(const seekmark::testnet::TestNet& net, int camera,
                                    std::size_t skip) {
    std::vector<long long> times;
    const auto entries = net.JournalEntries(camera, "discovery");
    for (std::size_t i = skip; i < entries.size(); ++i) {
        if (const auto t = seekmark::testnet::JsonField(entries[i], "time_ms"))
            times.push_back(std::atoll(t->c_str()));
    }
    return times;
}

long long SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The resident set of process `pid` in MiB, by mapping name ("[anon]" for unnamed mappings),
// from /proc/<pid>/smaps; the total under "".
std::map<std::string, double> ResidentByMapping(pid_t pid) {
    std::map<std::string, double> rss;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    std::string name;
    while (std::getline(smaps, line)) {
        if (line.empty())
            continue;
        const bool header = std::isxdigit(static_cast<unsigned char>(line[0])) &&
                            line.find('-') != std::string::npos && line.find(':') > line.find('-');
        if (header) {
            // address perms offset dev inode [name]
            std::size_t pos = 0;
            for (int field = 0; field < 5 && pos != std::string::npos; ++field)
                pos = line.find_first_not_of(' ', line.find(' ', pos));
            name = pos == std::string::npos ? "[anon]" : line.substr(pos);
            continue;
        }
        if (line.rfind("Rss:", 0) == 0) {
            const double mib = std::atof(line.c_str() + 4) / 1024.0;
            rss[name] += mib;
            rss[""] += mib;
        }
    }
    return rss;
}

void PrintLargestMappings(const char* label, const std::map<std::string, double>& rss) {
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [name, mib] : rss)
        if (!name.empty())
            sorted.emplace_back(mib, name);
    std::sort(sorted.rbegin(), sorted.rend());
    const auto total = rss.find("");
    std::printf("\n%s: resident %.1f MiB at rest, largest holders:\n", label,
                total == rss.end() ? 0.0 : total->second);
    for (std::size_t i = 0; i < sorted.size() && i < 16; ++i)
        std::printf("  %8.1f MiB  %s\n", sorted[i].first, sorted[i].second.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--bare-window") == 0)
        return BareWindow(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    int repeat = 5;
    int idleSeconds = 9;
    std::vector<std::string> programs;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--program") == 0)
            programs.push_back(fs::absolute(argv[i + 1]).string());
    }
    const bool chosen = !programs.empty();
    if (!chosen)
        programs = {SEEKMARK_PROGRAM, SEEKMARK_SIMNET_PROGRAM};
    const auto& availability = seekmark::testnet::CheckAvailability();
    if (!availability.available) {
        std::fprintf(stderr, "bench_startup: no namespace test network: %s\n",
                     availability.reason.c_str());
        return 2;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();

    seekmark::testnet::TestNet net;
    const auto linkLocal =
        net.RunInHostCommand({"sh", "-c", "ip -4 -o addr show | grep 169.254 || true"});
    const fs::path dir = net.TempDir();
    constexpr int kCameras = 3;
    const char* const titles[kCameras] = {"Gate", "Yard", "Hall"};
    for (int i = 0; i < kCameras; ++i) {
        net.StartCamsim(net.AddCamera(seekmark::testnet::CameraOptions()
                                          .Address("10.77.0." + std::to_string(20 + i) + "/24")
                                          .Set("title", titles[i])));
    }

    // An X server of our own; -nolisten tcp: it listens on its local socket only.
    const int display = 90 + getpid() % 100;
    const std::string displayName = ":" + std::to_string(display);
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", displayName.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    xcb_connection_t* x = nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::this_thread::sleep_for(50ms);
        x = xcb_connect(displayName.c_str(), nullptr);
        if (xcb_connection_has_error(x) == 0)
            break;
        xcb_disconnect(x);
        x = nullptr;
    }
    if (x == nullptr) {
        std::fprintf(stderr, "bench_startup: Xvfb did not come up\n");
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const int namespaceFd = open(("/run/netns/" + net.HostNamespace()).c_str(), O_RDONLY);
    std::printf("start-up bench: on Xvfb %s, in a namespace host %s\n", displayName.c_str(),
                linkLocal.out.empty() ? "without a 169.254 address" : "WITH a 169.254 address");

    // Each run starts every program and the bare window once, in turn.
    struct ProgramFigures {
        Figures mapped, request, lastReply, resident;
        std::map<std::string, double> lastResident;
    };
    std::vector<ProgramFigures> programFigures(programs.size());
    Figures bareFigures, bareResident;
    int width = 0, height = 0;
    for (int run = 0; run < repeat; ++run) {
        for (std::size_t p = 0; p <= programs.size(); ++p) {
            const bool bare = p == programs.size();
            if (bare && width == 0)
                continue;
            const fs::path runDir =
                dir / ("run" + std::to_string(run) + (bare ? "b" : "p" + std::to_string(p)));
            fs::create_directories(runDir / "runtime");
            chmod((runDir / "runtime").c_str(), 0700);
            const std::vector<std::string> env = {
                "DISPLAY=" + displayName,
                "QT_QPA_PLATFORM=xcb",
                "HOME=" + runDir.string(),
                "XDG_RUNTIME_DIR=" + (runDir / "runtime").string(),
                "SEEKMARK_RECORD_COMMANDS=" + (runDir / "commands.log").string(),
                "SEEKMARK_RECORD_MESSAGES=" + (runDir / "messages.log").string(),
                "PATH=/usr/bin:/bin"};
            const std::vector<std::string> command =
                bare ? std::vector<std::string>{self, "--bare-window", std::to_string(width),
                                                std::to_string(height)}
                     : std::vector<std::string>{programs[p]};
            std::size_t requestsBefore[kCameras];
            for (int c = 0; c < kCameras; ++c)
                requestsBefore[c] = net.JournalEntries(c, "discovery").size();
            Drain(x);
            const auto start = Clock::now();
            const long long startMs = SystemMs();
            const pid_t pid = Spawn(namespaceFd, command, env);
            const auto mapped = WaitForMap(x, start, 20s);
            // At rest: the first search (one second after the show, five of listening) is over.
            std::map<std::string, double> resident;
            if (mapped) {
                std::this_thread::sleep_until(start + std::chrono::seconds(idleSeconds));
                resident = ResidentByMapping(pid);
            }
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            if (!mapped) {
                std::printf("  run %d: %s: no window mapped\n", run,
                            bare ? "bare" : programs[p].c_str());
                continue;
            }
            if (bare) {
                bareFigures.runs.push_back(mapped->ms);
                bareResident.runs.push_back(resident[""]);
            } else {
                ProgramFigures& f = programFigures[p];
                f.mapped.runs.push_back(mapped->ms);
                f.resident.runs.push_back(resident[""]);
                f.lastResident = resident;
                // Every camera gets the same broadcast: the first request is the earliest time any
                // camera wrote down, the last row the latest of the cameras' first answers.
                long long first = -1, last = -1;
                bool everyCamera = true;
                for (int c = 0; c < kCameras; ++c) {
                    const auto times = RequestTimes(net, c, requestsBefore[c]);
                    if (times.empty()) {
                        everyCamera = false;
                        continue;
                    }
                    first = first < 0 ? times.front() : std::min(first, times.front());
                    last = std::max(last, times.front());
                }
                if (first >= 0)
                    f.request.runs.push_back(static_cast<double>(first - startMs));
                if (everyCamera)
                    f.lastReply.runs.push_back(static_cast<double>(last - startMs));
                else
                    std::printf("  run %d: %s: not every camera was asked\n", run,
                                programs[p].c_str());
                const auto left =
                    net.RunInHostCommand({"sh", "-c", "ip -4 -o addr show | grep 169.254 || true"});
                if (!left.out.empty())
                    std::printf("  run %d: %s: a 169.254 address outlived the program\n", run,
                                programs[p].c_str());
            }
            if (!bare && width == 0) {
                width = mapped->width;
                height = mapped->height;
            }
            std::this_thread::sleep_for(300ms);
        }
    }
    const auto name = [&](std::size_t p) {
        return chosen ? programs[p] : fs::path(programs[p]).filename().string();
    };
    std::printf("\nexec to main window mapped (window %dx%d)\n", width, height);
    for (std::size_t p = 0; p < programs.size(); ++p)
        programFigures[p].mapped.Print(name(p).c_str(), "ms");
    bareFigures.Print("bare Qt window of the same size", "ms");
    std::printf("\nexec to the first discovery request at a camera\n");
    for (std::size_t p = 0; p < programs.size(); ++p)
        programFigures[p].request.Print(name(p).c_str(), "ms");
    std::printf("\nexec to the last of %d cameras answering (its row listed as the answer "
                "arrives)\n",
                kCameras);
    for (std::size_t p = 0; p < programs.size(); ++p)
        programFigures[p].lastReply.Print(name(p).c_str(), "ms");
    std::printf("\nresident memory %d s after exec, at rest\n", idleSeconds);
    for (std::size_t p = 0; p < programs.size(); ++p)
        programFigures[p].resident.Print(name(p).c_str(), "MiB");
    bareResident.Print("bare Qt window of the same size", "MiB");
    for (std::size_t p = 0; p < programs.size(); ++p)
        PrintLargestMappings(name(p).c_str(), programFigures[p].lastResident);

    close(namespaceFd);
    xcb_disconnect(x);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
