// The viewer engine against an independent camera (camsim: GStreamer's RTSP server, H.264, H.265
// or MPEG-4 Part 2) in a namespace test network, side by side with peers measured the same way, in
// this process:
//   engine            the viewer's engine as shipped;
//   engine, parser    the same with FFmpeg's parsers gathering pictures (the engine before it
//                     gathered units and pictures itself);
//   FFmpeg API        avformat_open_input, avformat_find_stream_info at its defaults and a decoder
//                     with FFmpeg's default threads: what the ffmpeg program does, in process;
//   GStreamer         rtspsrc ! decodebin ! fakesink as a pipeline in process.
// The floor is the time the first complete key frame reached the client: every client connects
// through a relay in this process that reads the interleaved RTP it forwards (plain RTSP and the
// HTTP tunnel) and notes when the RTP packet with the marker bit of the first access unit holding
// a key frame (an IDR slice; H.265: an IRAP slice; MPEG-4: an I-VOP) went out to the client. Inside
// the HTTPS tunnel the relay sees TLS records only; there the floor is estimated as the end of the
// first burst of at least 8 KB (the key frame).
//
// Printed per codec, transport and client: Play to first picture, the floor, the picture's
// distance over the floor (median and 90th percentile) and the ratio picture/floor (median), the
// runs interleaved so that load from the machine touches every client alike, while `--load`
// processes (two by default, one per core of the machines this runs on) spin on the CPU the whole
// time; then the CPU time of each client for a stretch of stream (direct to the camera, no relay,
// no load); then Stop times. Asserts nothing.
//
//   bench_viewer [--profile profile1|profile5] [--repeat N] [--seconds S]
//                [--transports tcp,http,https] [--clients engine,before,ffmpeg,gstreamer]
//                [--codecs h264,h265,mpeg4] [--load N] [--fps N] [--gop N]
// --codecs: H.264 is the profile's stream; H.265 and MPEG-4 the camera's streams of those codecs
// at the profile's size. --load 0: an idle machine. --fps and --gop: the camera's pictures per
// second (25) and pictures from one key frame to the next (one second's worth); they apply to
// every codec.
// Needs root (it builds network namespaces).

#include <gst/gst.h>
#include <poll.h>
#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro/vidro_plan.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark::bench;
using namespace std::chrono_literals;

constexpr const char* kCameraIp = "10.77.0.20";
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "bench-pw";

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------------------------------------
// The relay: 127.0.0.1:<port> in the host namespace to the camera's port, one thread per
// connection. It reads what the camera sends for the floor.

class FloorWatch {
public:
    void Reset() {
        std::lock_guard lock(mutex_);
        floor_.reset();
        bursts_.clear();
    }
    void KeyFrameOut() {
        std::lock_guard lock(mutex_);
        if (!floor_)
            floor_ = Clock::now();
    }
    void TlsBytes(size_t n) {
        std::lock_guard lock(mutex_);
        bursts_.emplace_back(Clock::now(), n);
    }
    // The key frame's last packet; for TLS, the end of the first burst of 8 KB or more (chunks
    // less than 10 ms apart belong to one burst).
    std::optional<Clock::time_point> Floor() const {
        std::lock_guard lock(mutex_);
        if (floor_)
            return floor_;
        size_t burst = 0;
        for (size_t i = 0; i < bursts_.size(); ++i) {
            if (i > 0 && bursts_[i].first - bursts_[i - 1].first >= 10ms)
                burst = 0;
            burst += bursts_[i].second;
            const bool lastOfBurst =
                i + 1 == bursts_.size() || bursts_[i + 1].first - bursts_[i].first >= 10ms;
            if (burst >= 8192 && lastOfBurst)
                return bursts_[i].first;
        }
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> floor_;
    std::vector<std::pair<Clock::time_point, size_t>> bursts_;
};

enum class Codec { H264, H265, Mpeg4 };

// Reads an RTSP connection's bytes from the server (RTSP or HTTP heads with bodies, and
// interleaved '$' frames) and reports the end of the first access unit with a key frame.
class InterleavedReader {
public:
    InterleavedReader(FloorWatch& watch, Codec codec) : watch_(watch), codec_(codec) {}

    void Feed(const uint8_t* data, size_t size) {
        buffer_.insert(buffer_.end(), data, data + size);
        size_t used = 0;
        for (;;) {
            const size_t left = buffer_.size() - used;
            const uint8_t* p = buffer_.data() + used;
            if (left == 0)
                break;
            if (p[0] == '$') {
                if (left < 4)
                    break;
                const size_t length = size_t(p[2]) << 8 | p[3];
                if (left < 4 + length)
                    break;
                if (p[1] % 2 == 0)
                    Rtp(p + 4, length);
                used += 4 + length;
                continue;
            }
            const std::string text(reinterpret_cast<const char*>(p), left);
            const size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos)
                break;
            size_t body = 0;
            const size_t at = text.find("Content-Length:");
            if (at != std::string::npos && at < end)
                body = size_t(std::atol(text.c_str() + at + 15));
            // A tunnel's GET reply is a head without a length: its body is the stream itself.
            if (left < end + 4 + body)
                break;
            used += end + 4 + body;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(used));
    }

private:
    void Rtp(const uint8_t* p, size_t n) {
        if (n < 13)
            return;
        size_t header = 12 + 4 * (p[0] & 0x0F);
        if ((p[0] & 0x10) != 0 && n >= header + 4)
            header += 4 + 4 * (size_t(p[header + 2]) << 8 | p[header + 3]);
        if (n <= header + 1)
            return;
        if (codec_ == Codec::H265)
            H265KeyFrame(p + header, n - header);
        else if (codec_ == Codec::Mpeg4)
            Mpeg4KeyFrame(p + header, n - header);
        else
            H264KeyFrame(p + header, n - header);
        if ((p[1] & 0x80) != 0) {
            if (idr_)
                watch_.KeyFrameOut();
            idr_ = false;
        }
    }

    // An IDR slice (type 5), alone, fragmented (28) or in an aggregate (24).
    void H264KeyFrame(const uint8_t* p, size_t n) {
        const int type = p[0] & 0x1F;
        if (type == 5 || (type == 28 && (p[1] & 0x1F) == 5))
            idr_ = true;
        if (type == 24) { // an aggregate: look at each unit
            for (size_t i = 1; i + 2 < n;) {
                const size_t len = size_t(p[i]) << 8 | p[i + 1];
                if ((p[i + 2] & 0x1F) == 5)
                    idr_ = true;
                i += 2 + len;
            }
        }
    }

    // A slice of an IRAP picture (NAL types 16 to 23), alone, in an aggregate (48) or fragmented
    // (49).
    void H265KeyFrame(const uint8_t* p, size_t n) {
        const auto irap = [](int type) { return type >= 16 && type <= 23; };
        const int type = (p[0] >> 1) & 0x3F;
        if (irap(type) || (type == 49 && n > 2 && irap(p[2] & 0x3F)))
            idr_ = true;
        if (type == 48) {
            for (size_t i = 2; i + 2 < n;) {
                const size_t len = size_t(p[i]) << 8 | p[i + 1];
                if (irap((p[i + 2] >> 1) & 0x3F))
                    idr_ = true;
                i += 2 + len;
            }
        }
    }

    // A VOP start code followed by the coding type of an I-VOP (the top two bits 00).
    void Mpeg4KeyFrame(const uint8_t* p, size_t n) {
        for (size_t i = 0; i + 4 < n; ++i) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6 &&
                (p[i + 4] >> 6) == 0)
                idr_ = true;
        }
    }

    FloorWatch& watch_;
    const Codec codec_;
    std::vector<uint8_t> buffer_;
    bool idr_ = false;
};

class Relay {
public:
    Relay(FloorWatch& watch, uint16_t targetPort, bool tls, Codec codec)
        : watch_(watch), targetPort_(targetPort), tls_(tls), codec_(codec) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // On the camera's own port number: the HTTP tunnel's GET reply names the server's address
        // for the POST, and a client that follows it (GStreamer does) then finds the camera's
        // port there. The POST carries only requests, so bypassing the relay changes no floor.
        const int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(targetPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listen_, 16) != 0)
            std::perror("relay");
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~Relay() {
        stop_ = true;
        shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        close(listen_);
        for (auto& t : pumps_)
            t.join();
    }
    int Port() const { return port_; }

private:
    void Accept() {
        for (;;) {
            const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(targetPort_);
            inet_pton(AF_INET, kCameraIp, &a.sin_addr);
            if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(server);
                close(client);
                continue;
            }
            const int on = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            pumps_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }

    void Pump(int client, int server) {
        InterleavedReader reader(watch_, codec_);
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            if (poll(fds, 2, 100) <= 0)
                continue;
            bool done = false;
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    done = true;
                    break;
                }
                if (send(fds[1 - i].fd, buffer.data(), size_t(n), MSG_NOSIGNAL) != n) {
                    done = true;
                    break;
                }
                if (i == 1) { // from the camera, now on its way to the client
                    if (tls_)
                        watch_.TlsBytes(size_t(n));
                    else
                        reader.Feed(buffer.data(), size_t(n));
                }
            }
            if (done)
                break;
        }
        close(client);
        close(server);
    }

    FloorWatch& watch_;
    const uint16_t targetPort_;
    const bool tls_;
    const Codec codec_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

// ---------------------------------------------------------------------------------------------
// The clients. Each Start()s a stream at `url` and reports the first picture's time.

struct Target {
    std::string transport; // tcp, http, https
    std::string host;      // where the client connects: the relay or the camera
    int port = 0;
    std::string path;
    std::string Host() const { return host + ":" + std::to_string(port); }
};

class FirstPicture {
public:
    void Reset() {
        std::lock_guard lock(mutex_);
        at_.reset();
        failed_ = false;
        count_ = 0;
    }
    void Picture() {
        std::lock_guard lock(mutex_);
        if (!at_)
            at_ = Clock::now();
        ++count_;
        changed_.notify_all();
    }
    void Failed() {
        std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }
    std::optional<Clock::time_point> Wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return at_.has_value() || failed_; });
        return at_;
    }
    uint64_t Count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> at_;
    bool failed_ = false;
    uint64_t count_ = 0;
};

class Client {
public:
    virtual ~Client() = default;
    virtual const char* Name() const = 0;
    virtual void Start(const Target& target) = 0;
    virtual void Stop() = 0;
    FirstPicture first;
};

class EngineClient : public Client {
public:
    explicit EngineClient(bool wholeUnits) : wholeUnits_(wholeUnits) {}
    const char* Name() const override {
        return wholeUnits_ ? "engine" : "engine, FFmpeg's parser (before)";
    }
    void Start(const Target& t) override {
        VidroCallbacks c{};
        c.context = this;
        c.frame = [](void* self, const uint8_t*, int, int, int) {
            static_cast<EngineClient*>(self)->first.Picture();
        };
        c.error = [](void* self, const char*) { static_cast<EngineClient*>(self)->first.Failed(); };
        vidro::EngineOptions options;
        options.decodeWholeUnits = wholeUnits_;
        player_ = std::make_unique<vidro::Player>(c, options);
        player_->SetText(VIDRO_MEDIA_URL, ("rtsp://" + t.Host() + t.path).c_str());
        player_->SetText(VIDRO_MEDIA_USERNAME, kUser);
        player_->SetText(VIDRO_MEDIA_PASSWORD, kPassword);
        player_->SetText(VIDRO_RTSP_STREAM, t.transport == "tcp"    ? "RTSP"
                                            : t.transport == "http" ? "HTTP"
                                                                    : "HTTPS");
        player_->SetInt(VIDRO_HTTP_PORT, t.port);
        player_->SetInt(VIDRO_HTTPS_PORT, t.port);
        player_->Play();
    }
    void Stop() override {
        if (player_)
            player_->Stop();
        player_.reset();
    }
    vidro::Player* Player() { return player_.get(); }

private:
    const bool wholeUnits_;
    std::unique_ptr<vidro::Player> player_;
};

// What the ffmpeg program does to a live RTSP address, in process: open, probe at the defaults,
// decode with the default threads.
class FfmpegClient : public Client {
public:
    const char* Name() const override { return "FFmpeg API as the ffmpeg program"; }
    void Start(const Target& t) override {
        stop_ = false;
        thread_ = std::thread([this, t] { Run(t); });
    }
    void Stop() override {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    static int Interrupt(void* self) { return static_cast<FfmpegClient*>(self)->stop_ ? 1 : 0; }
    void Run(const Target& t) {
        AVFormatContext* format = avformat_alloc_context();
        format->interrupt_callback = {&FfmpegClient::Interrupt, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "rtsp_transport", t.transport.c_str(), 0);
        av_dict_set(&options, "timeout", "5000000", 0);
        const std::string url =
            std::string("rtsp://") + kUser + ":" + kPassword + "@" + t.Host() + t.path;
        const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) {
            first.Failed();
            return;
        }
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const AVCodec* codec = nullptr;
        int video = -1;
        if (avformat_find_stream_info(format, nullptr) >= 0)
            video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (video >= 0) {
            decoder = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoder, format->streams[video]->codecpar);
            av_opt_set(decoder, "threads", "auto", 0);
            if (avcodec_open2(decoder, codec, nullptr) < 0)
                video = -1;
        }
        while (video >= 0 && !stop_ && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0) {
                while (avcodec_receive_frame(decoder, frame) >= 0)
                    first.Picture();
            }
            av_packet_unref(packet);
        }
        if (video < 0)
            first.Failed();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class GstreamerClient : public Client {
public:
    const char* Name() const override { return "GStreamer rtspsrc ! decodebin"; }
    void Start(const Target& t) override {
        // rtsph: the HTTP tunnel; rtspsh: the HTTPS tunnel; plain RTSP over TCP otherwise.
        const std::string scheme = t.transport == "tcp"    ? "rtspt"
                                   : t.transport == "http" ? "rtsph"
                                                           : "rtspsh";
        const std::string line = "rtspsrc name=src location=\"" + scheme + "://" + t.Host() +
                                 t.path + "\" user-id=" + kUser + " user-pw=" + kPassword +
                                 " tls-validation-flags=0 ! decodebin ! fakesink name=sink "
                                 "signal-handoffs=true sync=false";
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(line.c_str(), &error);
        if (error != nullptr) {
            std::fprintf(stderr, "gstreamer: %s\n", error->message);
            g_error_free(error);
            first.Failed();
            return;
        }
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        g_signal_connect(sink, "handoff",
                         G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer self) {
                             static_cast<GstreamerClient*>(self)->first.Picture();
                         }),
                         this);
        gst_object_unref(sink);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    void Stop() override {
        if (pipeline_ == nullptr)
            return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }

private:
    GstElement* pipeline_ = nullptr;
};

// ---------------------------------------------------------------------------------------------

struct Args {
    std::string profile = "profile1";
    std::vector<std::string> transports = {"tcp", "http", "https"};
    std::string clients = "engine,before,ffmpeg,gstreamer";
    std::vector<std::string> codecs = {"h264", "h265", "mpeg4"};
    int load = 2;
    int repeat = 7;
    int seconds = 20;
    std::string fps = "25";
    std::string gop = "0"; // one key frame a second
};

uint16_t CameraPort(const std::string& transport) {
    return transport == "tcp" ? 554 : transport == "http" ? 80 : 443;
}

struct Row {
    Figures picture, floor, over, ratio;
    int failures = 0;
};

// The 90th percentile: the value nine runs in ten stay at or under (nearest rank).
double Percentile90(const Figures& f) {
    auto sorted = f.runs;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        return 0;
    const size_t rank = (sorted.size() * 9 + 9) / 10; // ceil(0.9 n), 1-based
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

// Processes that keep the cores busy for as long as this lives: each spins on its own, at the
// same priority as the bench, so the clients share the CPU as they would on a busy desktop.
class Load {
public:
    explicit Load(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Load() {
        for (const pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

void FirstPictures(const Args& args, const std::string& codecName, Codec codec,
                   const std::string& path, std::vector<std::unique_ptr<Client>>& clients) {
    FloorWatch watch;
    for (const std::string& transport : args.transports) {
        Relay relay(watch, CameraPort(transport), transport == "https", codec);
        const Target target{transport, "127.0.0.1", relay.Port(), path};
        std::vector<Row> rows(clients.size());
        for (int run = 0; run < args.repeat; ++run) {
            for (size_t i = 0; i < clients.size(); ++i) {
                // Each run starts from a different client, so that none always goes first.
                const size_t c = (i + size_t(run)) % clients.size();
                Client& client = *clients[c];
                watch.Reset();
                client.first.Reset();
                const auto start = Clock::now();
                client.Start(target);
                const auto picture = client.first.Wait(20s);
                std::this_thread::sleep_for(50ms); // the relay sees the rest of the burst
                const auto floor = watch.Floor();
                client.Stop();
                if (!picture || !floor) {
                    ++rows[c].failures;
                    continue;
                }
                rows[c].picture.runs.push_back(Ms(start, *picture));
                rows[c].floor.runs.push_back(Ms(start, *floor));
                rows[c].over.runs.push_back(Ms(*floor, *picture));
                rows[c].ratio.runs.push_back(Ms(start, *picture) / Ms(start, *floor));
                std::this_thread::sleep_for(100ms);
            }
        }
        std::printf("\nPlay to first picture, %s, %s (ms; floor: first complete key frame out to "
                    "the client%s; %d processes spinning)\n",
                    codecName.c_str(),
                    transport == "tcp"    ? "RTSP over TCP"
                    : transport == "http" ? "HTTP tunnel"
                                          : "HTTPS tunnel",
                    transport == "https" ? ", estimated from TLS record bursts" : "", args.load);
        std::printf("  %-36s %9s %9s %9s %9s %7s %5s\n", "client", "picture", "floor", "over",
                    "over p90", "ratio", "fail");
        for (size_t c = 0; c < clients.size(); ++c) {
            const Row& r = rows[c];
            std::printf(
                "  %-36s %9.1f %9.1f %9.1f %9.1f %7.2f %5d   (over: min %.1f max %.1f, n=%zu)\n",
                clients[c]->Name(), r.picture.Median(), r.floor.Median(), r.over.Median(),
                Percentile90(r.over), r.ratio.Median(), r.failures, r.over.Min(), r.over.Max(),
                r.over.runs.size());
        }
    }
}

void Cpu(const Args& args, const std::string& path, std::vector<std::unique_ptr<Client>>& clients) {
    std::printf("\nCPU for %d s of stream from the first picture, RTSP over TCP straight to the "
                "camera (s of this process's CPU)\n",
                args.seconds);
    // Straight to the camera: the relay's copying would be counted otherwise. Twice, the second
    // time in the reverse order, so that neither the first nor the last place favours a client.
    const Target target{"tcp", kCameraIp, 554, path};
    std::vector<Figures> used(clients.size());
    std::vector<uint64_t> pictures(clients.size());
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < clients.size(); ++i) {
            const size_t c = round == 0 ? i : clients.size() - 1 - i;
            Client& client = *clients[c];
            client.first.Reset();
            const double before = ProcessCpuSeconds();
            client.Start(target);
            const auto first = client.first.Wait(20s);
            if (first)
                std::this_thread::sleep_until(*first + std::chrono::seconds(args.seconds));
            pictures[c] = client.first.Count();
            client.Stop();
            used[c].runs.push_back(ProcessCpuSeconds() - before);
        }
    }
    for (size_t c = 0; c < clients.size(); ++c)
        std::printf("  %-36s %6.3f s and %6.3f s  (%llu pictures the second time)\n",
                    clients[c]->Name(), used[c].runs[0], used[c].runs[1],
                    static_cast<unsigned long long>(pictures[c]));
}

// Stop while streaming, and while connecting to a loopback listener that accepts and never
// answers (with and without waking FFmpeg's blocked poll).
void StopTimes(const std::string& path, int repeat) {
    std::printf("\nStop (ms)\n");
    {
        EngineClient engine(true);
        Figures streaming;
        const Target target{"tcp", kCameraIp, 554, path};
        for (int run = 0; run < repeat; ++run) {
            engine.first.Reset();
            engine.Start(target);
            engine.first.Wait(20s);
            std::this_thread::sleep_for(300ms);
            const auto start = Clock::now();
            engine.Player()->Stop();
            streaming.runs.push_back(MillisecondsSince(start));
            engine.Stop();
        }
        streaming.Print("while streaming", "ms");
    }
    for (const bool wake : {true, false}) {
        const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(silent, reinterpret_cast<sockaddr*>(&a), len);
        listen(silent, 64);
        getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
        vidro::EngineOptions options;
        options.wakeBlockedRead = wake;
        vidro::Player player(VidroCallbacks{}, options);
        player.SetText(
            VIDRO_MEDIA_URL,
            ("rtsp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/silent").c_str());
        player.SetText(VIDRO_RTSP_STREAM, "RTSP");
        Figures connecting;
        for (int run = 0; run < std::max(repeat, 10); ++run) {
            player.Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 17 * run));
            const auto start = Clock::now();
            player.Stop();
            connecting.runs.push_back(MillisecondsSince(start));
        }
        close(silent);
        connecting.Print(wake ? "while connecting to a silent server"
                              : "same, without waking the blocked poll",
                         "ms");
    }
}

} // namespace

int main(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const std::string v = argv[i + 1];
        if (a == "--profile")
            args.profile = v;
        else if (a == "--repeat")
            args.repeat = std::max(1, std::atoi(v.c_str()));
        else if (a == "--seconds")
            args.seconds = std::max(1, std::atoi(v.c_str()));
        else if (a == "--clients")
            args.clients = v;
        else if (a == "--fps")
            args.fps = v;
        else if (a == "--gop")
            args.gop = v;
        else if (a == "--load")
            args.load = std::max(0, std::atoi(v.c_str()));
        else if (a == "--codecs") {
            args.codecs.clear();
            std::stringstream list(v);
            for (std::string c; std::getline(list, c, ',');)
                args.codecs.push_back(c);
        } else if (a == "--transports") {
            args.transports.clear();
            std::stringstream list(v);
            for (std::string t; std::getline(list, t, ',');)
                args.transports.push_back(t);
        }
    }
    const auto& availability = seekmark::testnet::CheckAvailability();
    if (!availability.available) {
        std::fprintf(stderr, "bench_viewer: no namespace test network: %s\n",
                     availability.reason.c_str());
        return 2;
    }
    gst_init(&argc, &argv);
    vidro::InitialiseFfmpegOnce();

    seekmark::testnet::TestNet net;
    const int camera = net.AddCamera(seekmark::testnet::CameraOptions()
                                         .Address(std::string(kCameraIp) + "/24")
                                         .Set("password", kPassword)
                                         .Set("https_enabled", "yes")
                                         .Set("profile5", "yes")
                                         .Set("frame_rate", args.fps)
                                         .Set("key_frame_interval", args.gop));
    net.StartCamsim(camera);
    const std::string path = "/media.amp?streamprofile=" + args.profile;
    // The other codecs' streams at the profile's size.
    const std::string size = args.profile == "profile5" ? "1280x720" : "640x480";
    std::printf("viewer bench: camsim (GStreamer RTSP server, %s fps, key frames every %s "
                "pictures) in a namespace, %s (%s), %d runs per codec, client and transport\n",
                args.fps.c_str(), args.gop == "0" ? args.fps.c_str() : args.gop.c_str(),
                path.c_str(), size.c_str(), args.repeat);

    net.RunInHost([&] {
        std::vector<std::unique_ptr<Client>> clients;
        const std::string chosen = "," + args.clients + ",";
        auto wanted = [&](const char* name) {
            return chosen.find(std::string(",") + name + ",") != std::string::npos;
        };
        if (wanted("engine"))
            clients.push_back(std::make_unique<EngineClient>(true));
        if (wanted("before"))
            clients.push_back(std::make_unique<EngineClient>(false));
        if (wanted("ffmpeg"))
            clients.push_back(std::make_unique<FfmpegClient>());
        if (wanted("gstreamer"))
            clients.push_back(std::make_unique<GstreamerClient>());
        {
            Load load(args.load);
            for (const std::string& codec : args.codecs) {
                if (codec == "h264")
                    FirstPictures(args, "H.264", Codec::H264, path, clients);
                else if (codec == "h265")
                    FirstPictures(args, "H.265", Codec::H265, "/h265/media.amp?resolution=" + size,
                                  clients);
                else if (codec == "mpeg4")
                    FirstPictures(args, "MPEG-4", Codec::Mpeg4,
                                  "/mpeg4/media.amp?resolution=" + size, clients);
                else
                    std::fprintf(stderr, "bench_viewer: unknown codec %s\n", codec.c_str());
            }
        }
        Cpu(args, path, clients);
        StopTimes(path, args.repeat);
    });
    return 0;
}
