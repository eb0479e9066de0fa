// The viewer engine against a live RTSP stream, next to the ffmpeg program on the same address:
//   1. time from Play to the first delivered picture, next to the wall time of
//      `ffmpeg -v error -rtsp_transport T -timeout 5000000 -i URL -frames:v 1 -f null -`;
//   2. CPU time of the engine for 10 s of stream, next to ffmpeg decoding the same 10 s to null;
//   3. how long Stop takes: while streaming, and while connecting to a loopback listener that
//      accepts and never answers (with and without waking FFmpeg's blocked poll).
// Prints medians, minima, maxima and ratios; asserts nothing.
//
//   bench_viewer URL [--transport tcp|http|https] [--repeat N] [--seconds S]
//                    [--user NAME --password WORD]
//
// With http or https the engine tunnels to the URL's own port (as the camera's HTTP or HTTPS port)
// and ffmpeg is given the same URL and transport. Credentials never appear in the output.

#include <sys/socket.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro/vidro_plan.h"
#include "tests/bench/bench_figures.h"

extern char** environ;

namespace {

using namespace seekmark::bench;

// Records what the engine reports; the bench waits on it.
struct Observer {
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    std::string error;
    uint64_t frames = 0;
    std::optional<Clock::time_point> firstFrame;
    int width = 0;
    int height = 0;

    void Reset() {
        std::lock_guard lock(mutex);
        connected = false;
        error.clear();
        frames = 0;
        firstFrame.reset();
    }

    VidroCallbacks Callbacks() {
        VidroCallbacks c{};
        c.context = this;
        c.connected = [](void* self) {
            auto* o = static_cast<Observer*>(self);
            std::lock_guard lock(o->mutex);
            o->connected = true;
            o->changed.notify_all();
        };
        c.error = [](void* self, const char* message) {
            auto* o = static_cast<Observer*>(self);
            std::lock_guard lock(o->mutex);
            o->error = message ? message : "?";
            o->changed.notify_all();
        };
        c.frame = [](void* self, const uint8_t*, int w, int h, int) {
            auto* o = static_cast<Observer*>(self);
            std::lock_guard lock(o->mutex);
            if (!o->firstFrame)
                o->firstFrame = Clock::now();
            ++o->frames;
            o->width = w;
            o->height = h;
            o->changed.notify_all();
        };
        return c;
    }

    // False on an error or after `limit`.
    bool WaitForFrames(uint64_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return frames >= count || !error.empty(); }) &&
               error.empty();
    }
};

struct ProcessResult {
    double wallMs = 0;
    double cpuSeconds = 0;
    int status = -1;
};

ProcessResult RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessResult result;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        result.wallMs = MillisecondsSince(start);
        result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// A loopback listener that accepts and never answers: the worst case for a prompt Stop.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(fd_, 64);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Args {
    std::string url;
    std::string transport = "tcp";
    std::string user;
    std::string password;
    int repeat = 5;
    int seconds = 10;
};

vidro::Settings SettingsFor(const Args& args, const std::string& url) {
    vidro::Settings s;
    s.mediaUrl = url;
    s.username = args.user;
    s.password = args.password;
    const auto parsed = vidro::ParseRtspUrl(url);
    const int port = parsed && parsed->port ? *parsed->port : 554;
    if (args.transport == "http") {
        s.rtspStream = "HTTP";
        s.httpPort = port;
    } else if (args.transport == "https") {
        s.rtspStream = "HTTPS";
        s.httpsPort = port;
    } else {
        s.rtspStream = "RTSP"; // neither tunnel: plain RTSP over TCP only
    }
    return s;
}

void Apply(vidro::Player& player, const vidro::Settings& s) {
    player.SetText(VIDRO_MEDIA_URL, s.mediaUrl.c_str());
    player.SetText(VIDRO_MEDIA_USERNAME, s.username.c_str());
    player.SetText(VIDRO_MEDIA_PASSWORD, s.password.c_str());
    player.SetText(VIDRO_RTSP_STREAM, s.rtspStream.c_str());
    player.SetInt(VIDRO_HTTP_PORT, s.httpPort);
    player.SetInt(VIDRO_HTTPS_PORT, s.httpsPort);
}

// The URL ffmpeg gets: the same credentials, encoded the same way.
std::string FfmpegUrl(const Args& args) {
    if (args.user.empty() && args.password.empty())
        return args.url;
    const auto parsed = vidro::ParseRtspUrl(args.url);
    if (!parsed)
        return args.url;
    return vidro::ComposeUrl(*parsed, parsed->port,
                             vidro::PercentEncode(args.user) + ":" +
                                 vidro::PercentEncode(args.password));
}

std::string Printable(const std::string& url) {
    const auto parsed = vidro::ParseRtspUrl(url);
    if (!parsed)
        return "(invalid address)";
    return vidro::ComposeUrl(*parsed, parsed->port, parsed->userinfo.empty() ? "" : "***");
}

} // namespace

int main(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--transport")
            args.transport = next();
        else if (a == "--repeat")
            args.repeat = std::max(1, std::atoi(next().c_str()));
        else if (a == "--seconds")
            args.seconds = std::max(1, std::atoi(next().c_str()));
        else if (a == "--user")
            args.user = next();
        else if (a == "--password")
            args.password = next();
        else if (args.url.empty() && a.rfind("-", 0) != 0)
            args.url = a;
    }
    if (args.url.empty() ||
        (args.transport != "tcp" && args.transport != "http" && args.transport != "https")) {
        std::fprintf(stderr,
                     "usage: %s URL [--transport tcp|http|https] [--repeat N] [--seconds S] "
                     "[--user NAME --password WORD]\n",
                     argv[0]);
        return 2;
    }
    const vidro::Settings settings = SettingsFor(args, args.url);
    const std::string ffmpegUrl = FfmpegUrl(args);
    std::printf("viewer bench: %s, transport %s\n", Printable(args.url).c_str(),
                args.transport.c_str());

    // 1. Play to first picture, and Stop while streaming.
    Figures firstPicture, stopStreaming, ffmpegFirst;
    {
        Observer observer;
        vidro::Player player(observer.Callbacks());
        Apply(player, settings);
        for (int run = 0; run < args.repeat; ++run) {
            observer.Reset();
            const auto start = Clock::now();
            player.Play();
            if (!observer.WaitForFrames(1, std::chrono::seconds(20))) {
                std::printf("  run %d: no picture (%s)\n", run, observer.error.c_str());
                player.Stop();
                continue;
            }
            firstPicture.runs.push_back(
                std::chrono::duration<double, std::milli>(*observer.firstFrame - start).count());
            observer.WaitForFrames(15, std::chrono::seconds(5));
            const auto stopStart = Clock::now();
            player.Stop();
            stopStreaming.runs.push_back(MillisecondsSince(stopStart));
        }
        std::printf("  pictures delivered at %dx%d\n", observer.width, observer.height);
    }
    // The reference command as given, and the same with its stream probe capped as the engine
    // caps its own: the stricter comparison of the two.
    Figures ffmpegCapped;
    for (int run = 0; run < args.repeat; ++run) {
        for (const bool capped : {false, true}) {
            std::vector<std::string> command = {"ffmpeg",   "-nostdin",        "-v",
                                                "error",    "-rtsp_transport", args.transport,
                                                "-timeout", "5000000"};
            if (capped)
                command.insert(command.end(),
                               {"-probesize", "32768", "-analyzeduration", "100000"});
            command.insert(command.end(), {"-i", ffmpegUrl, "-frames:v", "1", "-f", "null", "-"});
            const ProcessResult r = RunQuietly(command);
            if (r.status == 0)
                (capped ? ffmpegCapped : ffmpegFirst).runs.push_back(r.wallMs);
            else
                std::printf("  ffmpeg run %d failed (status %d)\n", run, r.status);
        }
    }
    std::printf("\nPlay to first picture\n");
    firstPicture.Print("engine", "ms");
    ffmpegFirst.Print("ffmpeg -frames:v 1 (whole process)", "ms");
    ffmpegCapped.Print("ffmpeg, probe capped (whole process)", "ms");
    if (ffmpegFirst.Median() > 0)
        std::printf("  ratio engine/ffmpeg (medians)                  %.2f   (goal <= 1.0)\n",
                    firstPicture.Median() / ffmpegFirst.Median());
    if (ffmpegCapped.Median() > 0)
        std::printf("  ratio engine/ffmpeg probe capped (medians)     %.2f\n",
                    firstPicture.Median() / ffmpegCapped.Median());

    // 2. CPU for the given seconds of stream.
    std::printf("\nCPU for %d s of stream (from Play on)\n", args.seconds);
    double engineCpu = 0;
    uint64_t engineFrames = 0;
    {
        Observer observer;
        vidro::Player player(observer.Callbacks());
        Apply(player, settings);
        const double cpuStart = ProcessCpuSeconds();
        player.Play();
        if (observer.WaitForFrames(1, std::chrono::seconds(20))) {
            std::this_thread::sleep_until(*observer.firstFrame +
                                          std::chrono::seconds(args.seconds));
            player.Stop();
            engineCpu = ProcessCpuSeconds() - cpuStart;
            engineFrames = observer.frames;
        } else {
            player.Stop();
            std::printf("  engine: no picture (%s)\n", observer.error.c_str());
        }
        std::printf("  engine: %.3f s CPU, %llu pictures decoded, %llu delivered, %llu dropped\n",
                    engineCpu,
                    static_cast<unsigned long long>(player.Counters().picturesDecoded.load()),
                    static_cast<unsigned long long>(engineFrames),
                    static_cast<unsigned long long>(player.Counters().picturesDropped.load()));
    }
    const ProcessResult ff = RunQuietly({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport",
                                         args.transport, "-timeout", "5000000", "-i", ffmpegUrl,
                                         "-t", std::to_string(args.seconds), "-f", "null", "-"});
    std::printf("  ffmpeg -t %d -f null: %.3f s CPU (status %d, whole process)\n", args.seconds,
                ff.cpuSeconds, ff.status);
    if (ff.cpuSeconds > 0)
        std::printf("  ratio engine/ffmpeg                            %.2f   (goal <= 1.2)\n",
                    engineCpu / ff.cpuSeconds);

    // 3. Stop while connecting to a server that accepts and never answers.
    std::printf("\nStop\n");
    stopStreaming.Print("while streaming", "ms");
    for (const bool wake : {true, false}) {
        SilentListener silent;
        Observer observer;
        vidro::EngineOptions options;
        options.wakeBlockedRead = wake;
        vidro::Player player(observer.Callbacks(), options);
        vidro::Settings s = settings;
        s.mediaUrl = "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/silent";
        s.httpPort = s.httpsPort = silent.Port();
        Apply(player, s);
        Figures stopConnecting;
        for (int run = 0; run < std::max(args.repeat, 10); ++run) {
            player.Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 17 * run));
            const auto stopStart = Clock::now();
            player.Stop();
            stopConnecting.runs.push_back(MillisecondsSince(stopStart));
        }
        stopConnecting.Print(wake ? "while connecting to a silent server"
                                  : "same, without waking the blocked poll",
                             "ms");
    }
    return 0;
}
