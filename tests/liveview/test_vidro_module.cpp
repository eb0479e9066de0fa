// The built module "Vidro.ocx" as the program loads it: one exported entry point, a table of the
// current version, and a C interface that takes null pointers and odd calls without harm.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "liveview/vidro_api.h"

namespace {

using namespace std::chrono_literals;

const VidroApi* ModuleApi() {
    // Kept loaded for the whole run, as the program keeps it.
    static void* handle = dlopen(VIDRO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    auto get = reinterpret_cast<VidroGetApiFunction>(dlsym(handle, "VidroGetApi"));
    return get ? get() : nullptr;
}

// Collects callbacks from one player. An error stores its message and bumps count. Every other
// callback bumps other, which the play test expects to stay 0 because no stream ever starts.
struct Errors {
    std::mutex mutex;
    std::string last;
    std::atomic<int> count{0};
    std::atomic<int> other{0};

    VidroCallbacks Callbacks() {
        VidroCallbacks c{};
        c.context = this;
        c.error = [](void* self, const char* message) {
            auto* e = static_cast<Errors*>(self);
            std::lock_guard lock(e->mutex);
            e->last = message ? message : "";
            e->count.fetch_add(1);
        };
        c.connected = [](void* self) { static_cast<Errors*>(self)->other.fetch_add(1); };
        c.disconnected = [](void* self) { static_cast<Errors*>(self)->other.fetch_add(1); };
        c.frame = [](void* self, const uint8_t*, int, int, int) {
            static_cast<Errors*>(self)->other.fetch_add(1);
        };
        return c;
    }
    bool WaitFor(int n) {
        // Polls at most 400 times, 5 ms apart (about 2 s), for the cumulative count to reach n.
        for (int i = 0; i < 400 && count.load() < n; ++i)
            std::this_thread::sleep_for(5ms);
        return count.load() >= n;
    }
    std::string Last() {
        std::lock_guard lock(mutex);
        return last;
    }
};

TEST(VidroModule, ExportsTheTableOfThisVersion) {
    const VidroApi* api = ModuleApi();
    ASSERT_NE(api, nullptr) << dlerror();
    EXPECT_EQ(api->version, VIDRO_API_VERSION);
    // Every function pointer of the table must be non-null.
    for (const void* f :
         {reinterpret_cast<const void*>(api->create), reinterpret_cast<const void*>(api->destroy),
          reinterpret_cast<const void*>(api->set_int), reinterpret_cast<const void*>(api->set_text),
          reinterpret_cast<const void*>(api->play), reinterpret_cast<const void*>(api->stop)})
        EXPECT_NE(f, nullptr);
}

TEST(VidroModule, PlaysThroughTheCInterfaceAndReportsErrors) {
    const VidroApi* api = ModuleApi();
    ASSERT_NE(api, nullptr);
    Errors errors;
    const VidroCallbacks callbacks = errors.Callbacks();
    VidroPlayer* player = api->create(&callbacks);
    ASSERT_NE(player, nullptr);

    api->set_text(player, VIDRO_MEDIA_URL, nullptr);
    api->play(player);
    // The error count is cumulative across plays, so the second check waits for 2.
    ASSERT_TRUE(errors.WaitFor(1));
    EXPECT_EQ(errors.Last(), "No media address");

    // An unsupported scheme is refused with its own message, distinct from a missing address.
    api->set_text(player, VIDRO_MEDIA_URL, "ftp://127.0.0.1/a");
    api->play(player);
    ASSERT_TRUE(errors.WaitFor(2));
    EXPECT_EQ(errors.Last(), "Invalid media address");

    // Stopping twice in a row, then destroying, must not report anything or fail.
    api->stop(player);
    api->stop(player);
    api->destroy(player);
    EXPECT_EQ(errors.other.load(), 0);
}

TEST(VidroModule, NullCallbacksAndNullPlayerAreTolerated) {
    const VidroApi* api = ModuleApi();
    ASSERT_NE(api, nullptr);
    VidroPlayer* player = api->create(nullptr);
    ASSERT_NE(player, nullptr);
    api->set_int(player, VIDRO_HTTPS_PORT, 65535);
    api->set_text(player, VIDRO_MEDIA_URL, "");
    api->play(player); // an error with nobody to tell
    // The pause gives the play attempt time to run its error path before the player is destroyed.
    std::this_thread::sleep_for(20ms);
    api->destroy(player);

    // Each entry is called with a null player; the test passes if nothing crashes.
    api->set_int(nullptr, VIDRO_HTTP_PORT, 80);
    api->set_text(nullptr, VIDRO_MEDIA_URL, "rtsp://127.0.0.1/");
    api->play(nullptr);
    api->stop(nullptr);
    api->destroy(nullptr);
}

} // namespace
