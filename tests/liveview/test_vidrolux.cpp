// The widget side of the viewer: frames from the module's thread reach the user-interface thread
// through one slot (never a growing queue), the newest picture wins, pictures keep their shape,
// and nothing from a stopped stream shows up after Stop. A stand-in module table drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>

#include <thread>
#include <vector>

#include "liveview/Vidrolux.h"

namespace seekmark {
namespace {

// A module whose "stream" is whatever the test pushes through the stored callbacks.
struct FakeModule {
    VidroCallbacks callbacks{};
    int plays = 0;
    int stops = 0;
};
FakeModule g_fake;
struct VidroFakePlayer {};

VidroPlayer* FakeCreate(const VidroCallbacks* c) {
    g_fake = FakeModule{};
    g_fake.callbacks = *c;
    static int token;
    return reinterpret_cast<VidroPlayer*>(&token);
}
void FakeDestroy(VidroPlayer*) {}
void FakeSetInt(VidroPlayer*, int, int32_t) {}
void FakeSetText(VidroPlayer*, int, const char*) {}
void FakePlay(VidroPlayer*) {
    ++g_fake.plays;
}
void FakeStop(VidroPlayer*) {
    ++g_fake.stops;
}
const VidroApi kFakeApi = {VIDRO_API_VERSION, FakeCreate, FakeDestroy, FakeSetInt,
                           FakeSetText,       FakePlay,   FakeStop};

class MetaCallCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

// A solid BGRA picture as the module delivers it (fourth byte 255), rows padded like its own.
std::vector<uint8_t> Solid(int width, int height, int stride, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[size_t(y) * size_t(stride) + size_t(x) * 4];
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
    return pixels;
}

void Drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

const QColor kBackground(24, 28, 36);

TEST(Vidrolux, AFloodOfFramesCoalescesIntoOneWakeUpShowingTheNewest) {
    TVidrolux cam(nullptr, &kFakeApi);
    cam.resize(196, 138);
    MetaCallCounter counter;
    cam.installEventFilter(&counter);
    cam.Play();
    Drain();
    counter.count = 0;

    // 500 pictures while the user-interface thread is busy elsewhere; the last one is green.
    std::thread module([] {
        const int w = 40, h = 30, stride = 192;
        for (int i = 0; i < 500; ++i) {
            const bool last = i == 499;
            const auto pixels = Solid(w, h, stride, last ? 0 : uint8_t(i), last ? 255 : 0, 0);
            g_fake.callbacks.frame(g_fake.callbacks.context, pixels.data(), w, h, stride);
        }
    });
    module.join();
    Drain();
    EXPECT_EQ(counter.count, 1) << "one wake-up for the whole flood";
    EXPECT_TRUE(cam.StatusText().isEmpty());

    const QImage shown = cam.grab().toImage();
    EXPECT_EQ(shown.pixelColor(98, 69), QColor(0, 255, 0)) << "the newest picture is shown";
    // 40x30 is 4:3: in 196x138 it is drawn 184 wide, with bars left and right.
    EXPECT_EQ(shown.pixelColor(1, 69), kBackground);
    EXPECT_EQ(shown.pixelColor(194, 69), kBackground);
    EXPECT_EQ(shown.pixelColor(10, 69), QColor(0, 255, 0));

    // The slot is free again: the next picture gets its own wake-up.
    counter.count = 0;
    std::thread next([] {
        const auto pixels = Solid(40, 30, 160, 255, 0, 0);
        g_fake.callbacks.frame(g_fake.callbacks.context, pixels.data(), 40, 30, 160);
    });
    next.join();
    Drain();
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(cam.grab().toImage().pixelColor(98, 69), QColor(255, 0, 0));
    cam.Stop();
}

TEST(Vidrolux, NothingQueuedBeforeStopShowsAfterIt) {
    TVidrolux cam(nullptr, &kFakeApi);
    cam.resize(196, 138);
    int errors = 0, connected = 0, disconnected = 0;
    QObject::connect(&cam, &TVidrolux::OnError, [&](const QString&) { ++errors; });
    QObject::connect(&cam, &TVidrolux::OnConnected, [&] { ++connected; });
    QObject::connect(&cam, &TVidrolux::OnDisconnected, [&] { ++disconnected; });
    cam.Play();
    std::thread module([] {
        void* c = g_fake.callbacks.context;
        g_fake.callbacks.connected(c);
        const auto pixels = Solid(32, 24, 128, 255, 0, 0);
        g_fake.callbacks.frame(c, pixels.data(), 32, 24, 128);
        g_fake.callbacks.disconnected(c);
        g_fake.callbacks.error(c, "Stream ended");
    });
    module.join();
    cam.Stop(); // before the user-interface thread ran any of it
    Drain();
    EXPECT_EQ(errors + connected + disconnected, 0);
    EXPECT_TRUE(cam.StatusText().isEmpty());
    EXPECT_EQ(cam.grab().toImage().pixelColor(98, 69), kBackground) << "no stale picture";

    // The next Play's events do arrive.
    cam.Play();
    EXPECT_EQ(cam.StatusText(), QStringLiteral("Connecting..."));
    std::thread again([] {
        void* c = g_fake.callbacks.context;
        g_fake.callbacks.connected(c);
        g_fake.callbacks.error(c, "Password is incorrect");
    });
    again.join();
    Drain();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(cam.StatusText(), QStringLiteral("Password is incorrect"));
    EXPECT_GE(g_fake.stops, 2) << "Play stops the module's previous stream first";
}

TEST(Vidrolux, MalformedFramesAreIgnored) {
    TVidrolux cam(nullptr, &kFakeApi);
    cam.resize(196, 138);
    MetaCallCounter counter;
    cam.installEventFilter(&counter);
    cam.Play();
    Drain();
    counter.count = 0;
    const auto pixels = Solid(8, 8, 32, 255, 255, 255);
    std::thread module([&] {
        void* c = g_fake.callbacks.context;
        g_fake.callbacks.frame(c, nullptr, 8, 8, 32);
        g_fake.callbacks.frame(c, pixels.data(), 0, 8, 32);
        g_fake.callbacks.frame(c, pixels.data(), 8, -1, 32);
        g_fake.callbacks.frame(c, pixels.data(), 8, 8, 16); // stride shorter than a row
    });
    module.join();
    Drain();
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(cam.StatusText(), QStringLiteral("Connecting..."));
}

} // namespace
} // namespace seekmark
