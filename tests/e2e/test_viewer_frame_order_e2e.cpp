// The viewer's engine shows every picture the camera sends, once each and in the order sent, on
// every transport (plain RTSP over TCP, the HTTP tunnel and the HTTPS tunnel) and in every codec
// the camera sends (H.264, H.265 and MPEG-4 Part 2, each gathered into pictures its own way by
// the engine: vidro_pictures.h). The camera (camsim
// with frame_counter on, in a namespace of the test network) paints each picture's frame number
// into it before encoding (tools/camsim/frame_counter.h); the test reads the number back from
// every BGRA picture the engine delivers, so a picture lost, repeated or shown out of order on
// the way (depacketizing, unit and picture gathering, decoding, conversion, the hand-over to the
// delivery thread) shows up as a step other than +1, or as a first picture other than the first
// sent. A picture handed to the decoder before its last part came would show up as a number that
// cannot be read, or as a part the engine counted as come too late.
//
// The engine's queue may drop the oldest waiting picture when the receiver falls behind; that is
// its design (vidro_queue.h), not a loss. This receiver only reads a few blocks per picture, but a
// loaded machine can still hold up its thread, so the pictures missing must be no more than the
// queue reports it dropped; with none dropped, every step must be +1. That is why the test drives
// the engine the module is made of (vidro::Player) rather than the module: for its counters.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "liveview/vidro/vidro_engine.h"
#include "liveview/vidro_api.h"
#include "tests/e2e/testnet.h"
#include "tools/camsim/frame_counter.h"

namespace seekmark {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCameraIp = "10.77.0.60";
constexpr const char* kPassword = "frame-order";
constexpr std::size_t kPicturesWanted = 75;  // about 3 s of stream
constexpr std::size_t kPicturesAtLeast = 50; // what must have arrived when the wait is over

// What the engine delivered: each picture's frame number (-1: no number could be read), and the
// errors it reported.
class Pictures {
public:
    VidroCallbacks Callbacks() {
        VidroCallbacks c{};
        c.context = this;
        c.frame = [](void* self, const std::uint8_t* bgra, int width, int height, int stride) {
            const auto number = camsim::ReadFrameCounter(bgra, width, height, stride);
            static_cast<Pictures*>(self)->Add(number ? int(*number) : -1);
        };
        c.error = [](void* self, const char* message) {
            static_cast<Pictures*>(self)->Fail(message != nullptr ? message : "");
        };
        return c;
    }
    // Until `count` pictures have come, an error, or `limit`: a guard against a hang only.
    void WaitFor(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit,
                          [&] { return numbers_.size() >= count || !errors_.empty(); });
    }
    std::vector<int> Numbers() const {
        std::lock_guard lock(mutex_);
        return numbers_;
    }
    std::string Errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    void Add(int number) {
        std::lock_guard lock(mutex_);
        numbers_.push_back(number);
        changed_.notify_all();
    }
    void Fail(const std::string& message) {
        std::lock_guard lock(mutex_);
        errors_ += message + "; ";
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> numbers_;
    std::string errors_;
};

// The PLAY requests the camera answered over one way in ("rtsp", "http" or "https").
std::size_t PlaysVia(const testnet::TestNet& net, int camera, const std::string& via) {
    std::size_t plays = 0;
    for (const auto& line : net.JournalEntries(camera, "rtsp"))
        if (testnet::JsonField(line, "method") == "PLAY" && testnet::JsonField(line, "via") == via)
            ++plays;
    return plays;
}

std::string Sequence(const std::vector<int>& numbers) {
    std::string text;
    for (const int n : numbers)
        text += std::to_string(n) + " ";
    return text;
}

TEST(ViewerFrameOrder, EveryPictureOnceAndInOrderOnEveryTransport) {
    SEEKMARK_SKIP_WITHOUT_TESTNET();
    testnet::TestNet net;
    const int camera = net.AddCamera(testnet::CameraOptions()
                                         .Address(std::string(kCameraIp) + "/24")
                                         .Set("password", kPassword)
                                         .Set("https_enabled", "yes")
                                         .Set("frame_counter", "yes"));
    net.StartCamsim(camera);

    // The viewer is given the camera's ports as the program gives them; RTSPStream picks the way.
    // H.264 on every way in; the other codecs over plain RTSP (the tunnels carry the same RTP).
    struct Transport {
        const char* name;
        const char* path;        // the stream asked for: its codec
        const char* rtsp_stream; // the viewer's RTSPStream property
        const char* via;         // how the camera's journal names the way in
        // Parts that may come after the engine took their unit or picture as whole: none from
        // the camera's packetizers; one slice from pictures of two slices, which the engine
        // learns from the first picture (decoded short) and then waits for the next picture.
        std::uint64_t cut_short_at_most = 0;
    };
    const Transport transports[] = {
        {"H.264, RTSP over TCP", "/media.amp", "RTSP", "rtsp"},
        {"H.264, HTTP tunnel", "/media.amp", "HTTP", "http"},
        {"H.264, HTTPS tunnel", "/media.amp", "HTTPS", "https"},
        {"H.265, RTSP over TCP", "/h265/media.amp", "RTSP", "rtsp"},
        {"H.265 in two slices, RTSP over TCP", "/h265/media.amp?slices=2", "RTSP", "rtsp", 1},
        {"MPEG-4, RTSP over TCP", "/mpeg4/media.amp", "RTSP", "rtsp"},
    };
    for (const Transport& t : transports) {
        SCOPED_TRACE(t.name);
        const std::size_t plays_before = PlaysVia(net, camera, t.via);
        Pictures pictures;
        std::uint64_t dropped = 0;
        std::uint64_t decoded = 0;
        std::uint64_t cut_short = 0;
        net.RunInHost([&] {
            vidro::Player player(pictures.Callbacks());
            player.SetText(VIDRO_MEDIA_URL,
                           (std::string("rtsp://") + kCameraIp + ":554" + t.path).c_str());
            player.SetText(VIDRO_MEDIA_USERNAME, "admin");
            player.SetText(VIDRO_MEDIA_PASSWORD, kPassword);
            player.SetText(VIDRO_RTSP_STREAM, t.rtsp_stream);
            player.SetInt(VIDRO_HTTP_PORT, 80);
            player.SetInt(VIDRO_HTTPS_PORT, 443);
            player.Play();
            pictures.WaitFor(kPicturesWanted, 30s);
            player.Stop();
            dropped = player.Counters().picturesDropped.load();
            decoded = player.Counters().picturesDecoded.load();
            cut_short = player.Counters().assembly.fragmentsCutShort.load() +
                        player.Counters().assembly.picturesCutShort.load();
        });
        const std::vector<int> numbers = pictures.Numbers();
        std::printf("[ frames   ] %s: %zu pictures, numbers %d to %d, %llu decoded, %llu dropped "
                    "by the queue, %llu came after their unit or picture was taken as whole\n",
                    t.name, numbers.size(), numbers.empty() ? -1 : numbers.front(),
                    numbers.empty() ? -1 : numbers.back(), static_cast<unsigned long long>(decoded),
                    static_cast<unsigned long long>(dropped),
                    static_cast<unsigned long long>(cut_short));

        EXPECT_EQ(pictures.Errors(), "") << net.CamsimLog(camera);
        EXPECT_LE(cut_short, t.cut_short_at_most);
        EXPECT_EQ(PlaysVia(net, camera, t.via), plays_before + 1) << "not played over " << t.via;
        ASSERT_GE(numbers.size(), kPicturesAtLeast) << Sequence(numbers);
        // Each client gets a pipeline of its own, whose first picture (number 0, a key frame) the
        // camera holds until PLAY and then sends first: any before the first shown were lost.
        std::uint64_t missing = numbers.front() > 0 ? std::uint64_t(numbers.front()) : 0;
        std::string faults;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] < 0) {
                faults += "picture " + std::to_string(i) + " carries no readable number; ";
                continue;
            }
            if (i == 0 || numbers[i - 1] < 0)
                continue;
            const int step = (numbers[i] - numbers[i - 1] + 65536) % 65536;
            if (step == 1)
                continue;
            if (step == 0 || step > 65536 / 2)
                faults += (step == 0 ? "repeated: " : "out of order: ") +
                          std::to_string(numbers[i - 1]) + " then " + std::to_string(numbers[i]) +
                          "; ";
            else
                missing += std::uint64_t(step - 1);
        }
        EXPECT_EQ(faults, "") << Sequence(numbers);
        EXPECT_LE(missing, dropped)
            << "pictures lost beyond those the queue dropped: " << Sequence(numbers);
    }
    // The MPEG-4 stream was MPEG-4 (the camera falls back to H.264 without its encoder).
    EXPECT_NE(net.CamsimLog(camera).find("sends MPEG-4 Visual"), std::string::npos)
        << net.CamsimLog(camera);
    // The camera that painted every picture stops cleanly, sanitizer reports included.
    EXPECT_EQ(net.StopCamsim(camera), 0) << net.CamsimLog(camera);
}

} // namespace
} // namespace seekmark
