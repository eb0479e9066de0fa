// The viewer engine's player: properties, the life cycle of Play and Stop, and its behaviour
// against misbehaving servers on 127.0.0.1 (silent, closing, trickling, refusing, 401, 404).
// Time bounds here are generous and only catch hangs; the real figures are in the benchmark.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro_api.h"
#include "tests/liveview/loopback_server.h"

namespace vidro {
namespace {

using namespace std::chrono_literals;
using test::Behaviour;
using test::LoopbackServer;
using Clock = std::chrono::steady_clock;

// Records every callback, which thread made it, and whether one came when none may come.
class Recorder {
public:
    struct Entry {
        std::string kind;
        std::string text;
        std::thread::id thread;
    };

    VidroCallbacks Callbacks() {
        VidroCallbacks c{};
        c.context = this;
        c.connected = [](void* self) { static_cast<Recorder*>(self)->Add("connected", ""); };
        c.disconnected = [](void* self) { static_cast<Recorder*>(self)->Add("disconnected", ""); };
        c.error = [](void* self, const char* message) {
            static_cast<Recorder*>(self)->Add("error", message ? message : "(null)");
        };
        c.frame = [](void* self, const uint8_t*, int, int, int) {
            static_cast<Recorder*>(self)->Add("frame", "");
        };
        return c;
    }

    // Set when Stop has returned: any callback from then on is a fault.
    std::atomic<bool> quiet{false};
    std::atomic<int> lateCallbacks{0};
    std::function<void(const Entry&)> onEvent;

    std::vector<Entry> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    bool WaitForCount(size_t count, std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entries_.size() >= count; });
    }
    std::string FirstError() const {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e.kind == "error")
                return e.text;
        }
        return {};
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    void Add(const char* kind, std::string text) {
        if (quiet.load())
            lateCallbacks.fetch_add(1);
        Entry entry{kind, std::move(text), std::this_thread::get_id()};
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
            changed_.notify_all();
        }
        if (onEvent)
            onEvent(entry);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Entry> entries_;
};

std::string Loopback(int port, const std::string& path = "/media.amp?streamprofile=Balanced") {
    return "rtsp://127.0.0.1:" + std::to_string(port) + path;
}

void Configure(Player& player, const std::string& url, const std::string& stream, int httpPort,
               int httpsPort, const std::string& user = "", const std::string& password = "") {
    player.SetText(VIDRO_MEDIA_URL, url.c_str());
    player.SetText(VIDRO_RTSP_STREAM, stream.c_str());
    player.SetInt(VIDRO_HTTP_PORT, httpPort);
    player.SetInt(VIDRO_HTTPS_PORT, httpsPort);
    player.SetText(VIDRO_MEDIA_USERNAME, user.c_str());
    player.SetText(VIDRO_MEDIA_PASSWORD, password.c_str());
}

// Short waits, so a test of a failing server ends in well under a second.
EngineOptions Quick() {
    EngineOptions o;
    o.ioTimeoutUs = 300'000;
    o.attemptDeadlineUs = 2'000'000;
    o.firstPictureDeadlineUs = 2'000'000;
    return o;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(VidroPlayer, KeepsPropertiesAsSet) {
    Recorder recorder;
    Player player(recorder.Callbacks());
    const Settings initial = player.CurrentSettings();
    EXPECT_EQ(initial.httpPort, 80);
    EXPECT_EQ(initial.rtspStream, "HTTP");
    EXPECT_TRUE(initial.mediaUrl.empty());

    player.SetInt(VIDRO_HTTP_PORT, 8080);
    player.SetInt(VIDRO_HTTPS_PORT, 40443); // above 32767: kept as it is
    player.SetText(VIDRO_MEDIA_URL, "rtsp://10.0.0.2/a");
    player.SetText(VIDRO_MEDIA_USERNAME, "ad@min");
    player.SetText(VIDRO_MEDIA_PASSWORD, "p\xc3\xa4ss");
    player.SetText(VIDRO_RTSP_STREAM, "HTTPS");
    // Ids that are not properties of that kind change nothing.
    player.SetInt(VIDRO_MEDIA_URL, 5);
    player.SetInt(VIDRO_PLAY, 1);
    player.SetText(VIDRO_HTTP_PORT, "81");
    player.SetText(12345, "x");
    Settings s = player.CurrentSettings();
    EXPECT_EQ(s.httpPort, 8080);
    EXPECT_EQ(s.httpsPort, 40443);
    EXPECT_EQ(s.mediaUrl, "rtsp://10.0.0.2/a");
    EXPECT_EQ(s.username, "ad@min");
    EXPECT_EQ(s.password, "p\xc3\xa4ss");
    EXPECT_EQ(s.rtspStream, "HTTPS");

    player.SetText(VIDRO_MEDIA_PASSWORD, nullptr); // a null text is an empty one
    player.SetInt(VIDRO_HTTPS_PORT, 65535);
    s = player.CurrentSettings();
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.httpsPort, 65535);
    EXPECT_EQ(recorder.Count(), 0u) << "setting properties raises no event";
}

TEST(VidroPlayer, AddressesWithNothingToOpenReportOneErrorFromTheModulesThread) {
    const struct {
        const char* url;
        const char* error;
    } cases[] = {
        {"", "No media address"},
        {"http://127.0.0.1/a", "Invalid media address"},
        {"rtsp://127.0.0.1/a\r\nX: 1", "Invalid media address"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        Player player(recorder.Callbacks());
        player.SetText(VIDRO_MEDIA_URL, c.url);
        player.Play();
        ASSERT_TRUE(recorder.WaitForCount(1, 2s)) << c.url;
        std::this_thread::sleep_for(50ms);
        player.Stop();
        const auto entries = recorder.Entries();
        ASSERT_EQ(entries.size(), 1u) << c.url;
        EXPECT_EQ(entries[0].kind, "error");
        EXPECT_EQ(entries[0].text, c.error);
        EXPECT_NE(entries[0].thread, std::this_thread::get_id())
            << "callbacks come from the module";
        EXPECT_EQ(player.Counters().attemptsStarted.load(), 0u) << c.url;
    }
}

TEST(VidroPlayer, StopWithoutPlayAndRepeatedStopsAreHarmless) {
    Recorder recorder;
    {
        Player player(recorder.Callbacks());
        player.Stop();
        player.Stop();
    }
    {
        Player player(recorder.Callbacks());
        player.SetText(VIDRO_MEDIA_URL, "");
        player.Play();
        recorder.WaitForCount(1, 2s);
        player.Stop();
        player.Stop();
    }
    EXPECT_EQ(recorder.Count(), 1u);
}

// A server that accepts and never answers: Stop must not wait for any time-out, on any transport.
TEST(VidroPlayer, StopIsPromptWhileASilentServerHoldsTheOpen) {
    const struct {
        const char* name;
        const char* stream;
    } cases[] = {{"HTTP tunnel", "HTTP"}, {"HTTPS tunnel", "HTTPS"}, {"plain RTSP", "RTSP"}};
    for (const auto& c : cases) {
        LoopbackServer silent(Behaviour::Silent);
        Recorder recorder;
        Player player(recorder.Callbacks()); // default options: 5 s socket time-outs
        Configure(player, Loopback(silent.Port()), c.stream, silent.Port(), silent.Port());
        player.Play();
        ASSERT_TRUE(silent.WaitForConnections(1, 3s)) << c.name;
        // The viewer has sent its request (or TLS hello) and now waits for an answer.
        const auto waitForBytes = Clock::now() + 3s;
        while (silent.FirstBytes().empty() && Clock::now() < waitForBytes)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(silent.FirstBytes().empty()) << c.name;
        std::this_thread::sleep_for(30ms);

        const auto start = Clock::now();
        player.Stop();
        recorder.quiet = true;
        EXPECT_LT(MsSince(start), 2000.0) << c.name;
        EXPECT_TRUE(silent.WaitForClosedByPeer(1, 2s)) << c.name << ": the socket was let go";
        EXPECT_EQ(recorder.Count(), 0u) << c.name << ": a stop is silent";
    }
}

TEST(VidroPlayer, PlayAfterPlayStopsTheFirstStream) {
    LoopbackServer first(Behaviour::Silent);
    LoopbackServer second(Behaviour::RtspNotFound);
    Recorder recorder;
    Player player(recorder.Callbacks());
    Configure(player, Loopback(first.Port()), "RTSP", 0, 0);
    player.Play();
    ASSERT_TRUE(first.WaitForRequests(1, 3s));

    Configure(player, Loopback(second.Port()), "RTSP", 0, 0);
    const auto start = Clock::now();
    player.Play();
    EXPECT_LT(MsSince(start), 2000.0) << "the first stream's open was cut short";
    EXPECT_TRUE(first.WaitForClosedByPeer(1, 2s));
    ASSERT_TRUE(recorder.WaitForCount(1, 3s));
    std::this_thread::sleep_for(50ms);
    player.Stop();
    const auto entries = recorder.Entries();
    ASSERT_EQ(entries.size(), 1u) << "only the second stream reports";
    EXPECT_EQ(entries[0].text, "Stream not found");
    EXPECT_GE(second.Connections(), 1);
}

TEST(VidroPlayer, DestroyWhilePlayingEndsEverything) {
    LoopbackServer silent(Behaviour::Silent);
    for (const auto delay : {0ms, 1ms, 5ms, 20ms, 100ms}) {
        Recorder recorder;
        auto player = std::make_unique<Player>(recorder.Callbacks());
        Configure(*player, Loopback(silent.Port()), "HTTP", silent.Port(), 0);
        player->Play();
        std::this_thread::sleep_for(delay);
        const auto start = Clock::now();
        player.reset();
        recorder.quiet = true;
        EXPECT_LT(MsSince(start), 2000.0) << delay.count();
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(recorder.lateCallbacks.load(), 0) << delay.count();
    }
}

// Errors arrive at every moment relative to the Stop; none may be delivered after it returns.
TEST(VidroPlayer, NoCallbackRunsAfterStopReturns) {
    LoopbackServer closing(Behaviour::CloseAtOnce);
    Recorder recorder;
    Player player(recorder.Callbacks(), Quick());
    Configure(player, Loopback(closing.Port()), "HTTP", closing.Port(), 0);
    int errors = 0;
    for (int run = 0; run < 40; ++run) {
        recorder.quiet = false;
        recorder.Clear();
        player.Play();
        std::this_thread::sleep_for(std::chrono::microseconds(run * 150));
        player.Stop();
        recorder.quiet = true;
        std::this_thread::sleep_for(2ms);
        errors += int(recorder.Count());
    }
    EXPECT_EQ(recorder.lateCallbacks.load(), 0);
    EXPECT_GT(errors, 0) << "some runs ended with an error before their Stop";
}

TEST(VidroPlayer, StopFromInsideACallbackEndsTheStreamWithoutDeadlock) {
    LoopbackServer closing(Behaviour::CloseAtOnce);
    Recorder recorder;
    Player player(recorder.Callbacks(), Quick());
    std::atomic<bool> armed{true};
    std::atomic<int> stopsInCallback{0};
    recorder.onEvent = [&](const Recorder::Entry&) {
        if (!armed.exchange(false))
            return;
        player.Stop();
        player.Play(); // inside a callback this only stops
        stopsInCallback.fetch_add(1);
    };
    Configure(player, Loopback(closing.Port()), "RTSP", 0, 0);
    player.Play();
    ASSERT_TRUE(recorder.WaitForCount(1, 3s));
    const auto start = Clock::now();
    while (stopsInCallback.load() < 1 && MsSince(start) < 3000)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(stopsInCallback.load(), 1);
    // The player is still usable from outside.
    recorder.Clear();
    player.Play();
    EXPECT_TRUE(recorder.WaitForCount(1, 3s));
    player.Stop();
    EXPECT_EQ(recorder.FirstError(), "Cannot connect");
}

// Where the HTTP tunnel fails, the viewer tries plain RTSP on the address as given, and reports
// the most telling of the two failures.
TEST(VidroPlayer, FallsBackToPlainRtspWhenTheHttpTunnelFails) {
    struct Case {
        const char* name;
        std::optional<Behaviour> tunnel; // none: nothing listens on the tunnel port
        std::optional<Behaviour> rtsp;
        const char* error;
    };
    const Case cases[] = {
        {"both close at once", Behaviour::CloseAtOnce, Behaviour::CloseAtOnce, "Cannot connect"},
        {"tunnel 404, stream 404", Behaviour::HttpNotFound, Behaviour::RtspNotFound,
         "Stream not found"},
        {"tunnel refused, stream 401", std::nullopt, Behaviour::RtspUnauthorized,
         "Password is incorrect"},
        {"tunnel closes, stream 401", Behaviour::CloseAtOnce, Behaviour::RtspUnauthorized,
         "Password is incorrect"},
        {"tunnel silent, stream refused", Behaviour::Silent, std::nullopt,
         "Camera does not answer"},
        {"tunnel refused, stream garbage", std::nullopt, Behaviour::Garbage, "Cannot connect"},
        {"tunnel refused, stream silent", std::nullopt, Behaviour::Silent,
         "Camera does not answer"},
        {"both refused", std::nullopt, std::nullopt, "Cannot connect"},
    };
    for (const auto& c : cases) {
        for (const char* stream : {"HTTP"}) {
            std::unique_ptr<LoopbackServer> tunnel, rtsp;
            if (c.tunnel)
                tunnel = std::make_unique<LoopbackServer>(*c.tunnel);
            if (c.rtsp)
                rtsp = std::make_unique<LoopbackServer>(*c.rtsp);
            const int tunnelPort = tunnel ? tunnel->Port() : test::UnusedLoopbackPort();
            const int rtspPort = rtsp ? rtsp->Port() : test::UnusedLoopbackPort();
            Recorder recorder;
            Player player(recorder.Callbacks(), Quick());
            Configure(player, Loopback(rtspPort), stream, tunnelPort, tunnelPort, "user", "pw");
            const auto start = Clock::now();
            player.Play();
            ASSERT_TRUE(recorder.WaitForCount(1, 5s)) << c.name << " " << stream;
            EXPECT_LT(MsSince(start), 4000.0) << c.name << " " << stream;
            std::this_thread::sleep_for(20ms);
            player.Stop();
            const auto entries = recorder.Entries();
            ASSERT_EQ(entries.size(), 1u) << c.name << " " << stream;
            EXPECT_EQ(entries[0].kind, "error") << c.name << " " << stream;
            EXPECT_EQ(entries[0].text, c.error) << c.name << " " << stream;
            EXPECT_EQ(player.Counters().attemptsStarted.load(), 2u) << c.name << " " << stream;
            if (tunnel) {
                EXPECT_GE(tunnel->Connections(), 1) << c.name << " " << stream;
            }
            if (rtsp) {
                EXPECT_GE(rtsp->Connections(), 1) << c.name << " " << stream;
            }
        }
    }
}

// A camera on HTTPS whose tunnel fails is never asked in the clear: its RTSP port sees no
// connection, so its credentials never travel unencrypted.
TEST(VidroPlayer, AFailedHttpsTunnelNeverFallsBackToPlainRtsp) {
    const struct {
        const char* name;
        std::optional<Behaviour> tunnel; // none: nothing listens on the tunnel port
        const char* error;
    } cases[] = {
        {"tunnel refused", std::nullopt, "Cannot connect"},
        {"tunnel closes at once", Behaviour::CloseAtOnce, "Cannot connect"},
        {"tunnel speaks no TLS", Behaviour::HttpNotFound, "Camera does not answer"},
        {"tunnel silent", Behaviour::Silent, "Camera does not answer"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<LoopbackServer> tunnel;
        if (c.tunnel)
            tunnel = std::make_unique<LoopbackServer>(*c.tunnel);
        LoopbackServer rtsp(Behaviour::RtspUnauthorized);
        const int tunnelPort = tunnel ? tunnel->Port() : test::UnusedLoopbackPort();
        Recorder recorder;
        Player player(recorder.Callbacks(), Quick());
        Configure(player, Loopback(rtsp.Port()), "HTTPS", 80, tunnelPort, "user", "secret");
        player.Play();
        ASSERT_TRUE(recorder.WaitForCount(1, 5s)) << c.name;
        std::this_thread::sleep_for(20ms);
        player.Stop();
        const auto entries = recorder.Entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].kind, "error") << c.name;
        EXPECT_EQ(entries[0].text, c.error) << c.name;
        EXPECT_EQ(player.Counters().attemptsStarted.load(), 1u) << c.name;
        EXPECT_EQ(rtsp.Connections(), 0) << c.name << ": plain RTSP was tried";
    }
}

TEST(VidroPlayer, WithoutATunnelOnlyTheRtspPortIsTried) {
    LoopbackServer tunnel(Behaviour::HttpNotFound);
    LoopbackServer rtsp(Behaviour::RtspNotFound);
    for (const char* stream : {"RTSP", "", "tcp"}) {
        Recorder recorder;
        Player player(recorder.Callbacks(), Quick());
        Configure(player, Loopback(rtsp.Port()), stream, tunnel.Port(), tunnel.Port());
        player.Play();
        ASSERT_TRUE(recorder.WaitForCount(1, 3s)) << stream;
        player.Stop();
        EXPECT_EQ(recorder.FirstError(), "Stream not found") << stream;
        EXPECT_EQ(player.Counters().attemptsStarted.load(), 1u) << stream;
    }
    EXPECT_EQ(tunnel.Connections(), 0);
}

TEST(VidroPlayer, TunnelRequestGoesToTheHttpPortWithThePathAndQuery) {
    LoopbackServer tunnel(Behaviour::HttpNotFound);
    LoopbackServer rtsp(Behaviour::RtspNotFound);
    Recorder recorder;
    Player player(recorder.Callbacks(), Quick());
    Configure(player, Loopback(rtsp.Port(), "/mpeg4/media.amp?resolution=640x480"), "HTTP",
              tunnel.Port(), 0, "admin", "secret");
    player.Play();
    ASSERT_TRUE(recorder.WaitForCount(1, 3s));
    player.Stop();

    const auto tunnelHeads = tunnel.RequestHeads();
    ASSERT_FALSE(tunnelHeads.empty());
    EXPECT_EQ(tunnelHeads[0].rfind("GET /mpeg4/media.amp?resolution=640x480 HTTP/1.", 0), 0u)
        << tunnelHeads[0];
    EXPECT_NE(tunnelHeads[0].find("x-sessioncookie:"), std::string::npos) << tunnelHeads[0];

    const auto rtspHeads = rtsp.RequestHeads();
    ASSERT_FALSE(rtspHeads.empty());
    const std::string requestLine = rtspHeads[0].substr(0, rtspHeads[0].find("\r\n"));
    EXPECT_NE(requestLine.find("rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) +
                               "/mpeg4/media.amp?resolution=640x480 RTSP/1.0"),
              std::string::npos)
        << requestLine;
    for (const auto& head : rtspHeads)
        EXPECT_EQ(head.find("secret"), std::string::npos) << "no password in clear on the wire";
}

// The credentials travel percent-encoded inside the address FFmpeg opens; what reaches a server's
// Basic challenge must be exactly the user's bytes.
TEST(VidroPlayer, CredentialsReachTheServerIntact) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {
        {"admin", "pa:ss@/%"},
        {"ad@m/n", "p w+x"},
        {"\xc3\xa9l\xc3\xa8ve", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"},
        {"u", "%41%2"},
        {"root", ""},
        {"a+b", "c&d=e?f#g[h]"},
        {"back\\slash", "quote\"'"},
    };
    for (const auto& c : cases) {
        LoopbackServer rtsp(Behaviour::RtspUnauthorized);
        Recorder recorder;
        Player player(recorder.Callbacks(), Quick());
        Configure(player, Loopback(rtsp.Port()), "RTSP", 0, 0, c.user, c.password);
        player.Play();
        ASSERT_TRUE(recorder.WaitForCount(1, 3s)) << c.user;
        player.Stop();
        EXPECT_EQ(recorder.FirstError(), "Password is incorrect") << c.user;
        std::vector<std::string> offered;
        for (const auto& head : rtsp.RequestHeads()) {
            const std::string marker = "Authorization: Basic ";
            const size_t at = head.find(marker);
            if (at == std::string::npos)
                continue;
            const size_t begin = at + marker.size();
            offered.push_back(
                test::Base64Decode(head.substr(begin, head.find("\r\n", begin) - begin)));
        }
        ASSERT_FALSE(offered.empty()) << c.user << ": the challenge was answered";
        for (const auto& credentials : offered)
            EXPECT_EQ(credentials, std::string(c.user) + ":" + c.password) << c.user;
    }
}

TEST(VidroPlayer, HttpsTunnelSpeaksTlsToAnHttpsPortAbove32767) {
    LoopbackServer https(Behaviour::Silent);
    LoopbackServer rtsp(Behaviour::RtspNotFound);
    if (https.Port() <= 32767)
        GTEST_SKIP() << "the ephemeral port " << https.Port() << " is not above 32767 here";
    Recorder recorder;
    Player player(recorder.Callbacks());
    Configure(player, Loopback(rtsp.Port()), "HTTPS", 80, https.Port());
    player.Play();
    ASSERT_TRUE(https.WaitForConnections(1, 3s));
    const auto limit = Clock::now() + 3s;
    while (https.FirstBytes().empty() && Clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    player.Stop();
    const auto first = https.FirstBytes();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(static_cast<unsigned char>(first[0][0]), 0x16) << "a TLS handshake record";
    EXPECT_EQ(rtsp.Connections(), 0) << "no fallback while the tunnel is still opening";
}

// A server that keeps sending a byte now and then never trips the socket time-out; the open's own
// deadline ends it.
TEST(VidroPlayer, AnOpenThatNeverCompletesEndsAtItsDeadline) {
    LoopbackServer trickle(Behaviour::Trickle);
    Recorder recorder;
    EngineOptions options;
    options.ioTimeoutUs = 1'000'000;
    options.attemptDeadlineUs = 600'000;
    Player player(recorder.Callbacks(), options);
    Configure(player, Loopback(trickle.Port()), "RTSP", 0, 0);
    const auto start = Clock::now();
    player.Play();
    ASSERT_TRUE(recorder.WaitForCount(1, 5s));
    const double elapsed = MsSince(start);
    player.Stop();
    EXPECT_EQ(recorder.FirstError(), "Camera does not answer");
    EXPECT_GE(elapsed, 500.0) << "the deadline, not an earlier failure, ended it";
    EXPECT_LT(elapsed, 4000.0);
}

} // namespace
} // namespace vidro
