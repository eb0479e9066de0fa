// A camera, or whatever answers in its place, decides what the viewer's FFmpeg is asked to do:
// which codec its stream description names and where its redirects point. The viewer goes only
// where a camera's stream needs it: the transport's own protocols, the cameras' decoders.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro_api.h"
#include "tests/liveview/loopback_server.h"

namespace vidro {
namespace {

using namespace std::chrono_literals;
using test::Behaviour;
using test::LoopbackServer;

// Waits for the first error the player reports.
class FirstError {
public:
    VidroCallbacks Callbacks() {
        VidroCallbacks c{};
        c.context = this;
        c.error = [](void* self, const char* message) {
            auto* me = static_cast<FirstError*>(self);
            std::lock_guard lock(me->mutex_);
            if (!me->text_)
                me->text_ = message ? message : "(null)";
            me->changed_.notify_all();
        };
        return c;
    }
    std::string Wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return text_.has_value(); });
        return text_.value_or("<no error within the wait>");
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> text_;
};

EngineOptions Quick() {
    EngineOptions o;
    o.ioTimeoutUs = 300'000;
    o.attemptDeadlineUs = 2'000'000;
    o.firstPictureDeadlineUs = 500'000;
    return o;
}

std::string Play(const std::string& url, const char* stream, int httpPort) {
    FirstError error;
    Player player(error.Callbacks(), Quick());
    player.SetText(VIDRO_MEDIA_URL, url.c_str());
    player.SetText(VIDRO_RTSP_STREAM, stream);
    player.SetInt(VIDRO_HTTP_PORT, httpPort);
    player.SetText(VIDRO_MEDIA_USERNAME, "user");
    player.SetText(VIDRO_MEDIA_PASSWORD, "secret");
    player.Play();
    const std::string text = error.Wait(8s);
    player.Stop();
    return text;
}

std::string Description(const std::string& media) {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=camera\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n" + media +
           "a=control:track1\r\n";
}

// A stream of a codec no camera of this kind sends is refused as soon as it is described; the
// cameras' own codecs get as far as waiting for their first picture (which never comes here).
TEST(VidroHostileStream, OnlyTheCamerasCodecsAreDecoded) {
    const struct {
        const char* name;
        std::string media;
        const char* outcome;
    } cases[] = {
        {"VP8", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n", kUnsupportedVideo},
        {"H.263", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H263-1998/90000\r\n", kUnsupportedVideo},
        {"Theora", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 theora/90000\r\n", kUnsupportedVideo},
        {"H.264", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", kNoPicture},
        {"H.265", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n", kNoPicture},
        {"MPEG-4", "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n", kNoPicture},
        {"Motion JPEG", "m=video 0 RTP/AVP 26\r\n", kNoPicture},
    };
    for (const auto& c : cases) {
        LoopbackServer camera(Behaviour::RtspDescribe, Description(c.media));
        EXPECT_EQ(
            Play("rtsp://127.0.0.1:" + std::to_string(camera.Port()) + "/media.amp", "RTSP", 0),
            c.outcome)
            << c.name;
        EXPECT_TRUE(camera.WaitForRequests(2, 1s)) << c.name << ": the camera was not asked";
    }
}

// A redirect may move the stream to another address, never to another protocol: plain RTSP is
// not upgraded to TLS behind the user's back, and the HTTP tunnel is not sent elsewhere over TLS.
TEST(VidroHostileStream, RedirectsNeverChangeTheProtocol) {
    const struct {
        const char* name;
        Behaviour first;
        const char* scheme; // of the redirect's target
        const char* stream;
        bool followed;
    } cases[] = {
        {"RTSP to RTSP over TLS", Behaviour::RtspRedirect, "rtsps", "RTSP", false},
        {"RTSP to RTSP elsewhere", Behaviour::RtspRedirect, "rtsp", "RTSP", true},
        {"HTTP tunnel to HTTPS", Behaviour::HttpRedirect, "https", "HTTP", false},
    };
    for (const auto& c : cases) {
        LoopbackServer target(Behaviour::RtspNotFound);
        const std::string location =
            std::string(c.scheme) + "://127.0.0.1:" + std::to_string(target.Port()) + "/media.amp";
        LoopbackServer first(c.first, location);
        const int port = first.Port();
        // The tunnel case: the redirecting server is the HTTP port, the RTSP port refuses.
        const bool tunnel = c.first == Behaviour::HttpRedirect;
        const int rtspPort = tunnel ? test::UnusedLoopbackPort() : port;
        Play("rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/media.amp", c.stream, port);
        EXPECT_GE(first.Connections(), 1) << c.name;
        if (c.followed)
            EXPECT_GE(target.Connections(), 1) << c.name << ": an allowed redirect was ignored";
        else
            EXPECT_EQ(target.Connections(), 0) << c.name << ": the redirect was followed";
    }
}

} // namespace
} // namespace vidro
