// The hand-over from the engine thread to the delivery thread: pictures are bounded and the oldest
// gives way, events are never lost and keep their order, buffers are reused, and Stop and Finish
// end a waiting receiver as the player's stop order needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "liveview/vidro/vidro_queue.h"

namespace vidro {
namespace {

using namespace std::chrono_literals;

// Takes a buffer from the queue's own pool and sizes it width by 2, so the width alone later tells
// which picture the receiver got. A failed Reserve fails the test, but the buffer is still
// returned.
std::unique_ptr<Picture> PictureOfWidth(EventQueue& queue, int width) {
    auto picture = queue.TakeBuffer();
    EXPECT_TRUE(picture->Reserve(width, 2));
    return picture;
}

// What a receiver would see: events by name, pictures by their width.
std::vector<std::string> Drain(EventQueue& queue) {
    // Finish comes first so that Wait returns false once everything posted has been read, instead
    // of blocking this thread forever.
    queue.Finish();
    std::vector<std::string> seen;
    for (Event e; queue.Wait(e);) {
        switch (e.kind) {
        case EventKind::Connected:
            seen.push_back("connected");
            break;
        case EventKind::Disconnected:
            seen.push_back("disconnected");
            break;
        case EventKind::Error:
            seen.push_back("error:" + e.text);
            break;
        case EventKind::Frame:
            seen.push_back("frame" + std::to_string(e.picture->width));
            // Handing each delivered buffer back lets later TakeBuffer calls reuse it, which the
            // reuse test depends on.
            queue.Recycle(std::move(e.picture));
            break;
        }
    }
    return seen;
}

// The cases show a bound of two pending pictures. With 50 posted, the 48 oldest give way and only
// frames 49 and 50 remain. Every event is still delivered in posting order around them.
TEST(VidroQueue, ASlowReceiverGetsTheNewestPicturesAndEveryEvent) {
    const struct {
        const char* name;
        int pictures;
        std::vector<std::string> seen;
        uint64_t dropped;
    } cases[] = {
        {"fewer than the bound",
         1,
         {"connected", "frame1", "disconnected", "error:Stream ended"},
         0},
        {"exactly the bound",
         2,
         {"connected", "frame1", "frame2", "disconnected", "error:Stream ended"},
         0},
        {"a flood",
         50,
         {"connected", "frame49", "frame50", "disconnected", "error:Stream ended"},
         48},
    };
    for (const auto& c : cases) {
        EventQueue queue;
        queue.PostEvent(EventKind::Connected);
        for (int i = 1; i <= c.pictures; ++i)
            EXPECT_TRUE(queue.PostPicture(PictureOfWidth(queue, i)));
        queue.PostEvent(EventKind::Disconnected);
        queue.PostEvent(EventKind::Error, "Stream ended");
        EXPECT_EQ(Drain(queue), c.seen) << c.name;
        EXPECT_EQ(queue.Dropped(), c.dropped) << c.name;
    }
}

// With two pictures pending, frame3 pushes out frame1 and frame4 pushes out frame2. The event
// posted between them still comes first.
TEST(VidroQueue, EventsBetweenPicturesKeepTheirPlaceWhenAPictureGivesWay) {
    EventQueue queue;
    queue.PostPicture(PictureOfWidth(queue, 1));
    queue.PostEvent(EventKind::Connected);
    queue.PostPicture(PictureOfWidth(queue, 2));
    bool dropped = false;
    // The optional flag reports whether this post made an older pending picture give way.
    queue.PostPicture(PictureOfWidth(queue, 3), &dropped);
    EXPECT_TRUE(dropped);
    queue.PostPicture(PictureOfWidth(queue, 4), &dropped);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"connected", "frame3", "frame4"}));
}

TEST(VidroQueue, BuffersAreReusedSoAStreamStopsAllocating) {
    EventQueue queue;
    std::vector<const Picture*> made;
    // Twenty posts, with a receive at i = 0, 3, ..., 18: seven pictures are taken and recycled,
    // and the rest give way to newer ones.
    for (int i = 0; i < 20; ++i) {
        auto picture = PictureOfWidth(queue, 64);
        made.push_back(picture.get());
        queue.PostPicture(std::move(picture));
        if (i % 3 == 0) { // the receiver takes one now and then
            Event e;
            ASSERT_TRUE(queue.Wait(e));
            queue.Recycle(std::move(e.picture));
        }
    }
    // Sorting and removing duplicates leaves one entry per distinct buffer address handed out by
    // TakeBuffer.
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    // If dropped and recycled pictures did not come back into the pool, twenty posts would show
    // far more distinct buffers than the pending bound plus one being delivered and one being
    // filled.
    EXPECT_LE(made.size(), size_t(kMaxPendingFrames) + 2) << "waiting, delivering and filling";
}

TEST(VidroQueue, PictureBuffersHoldTheirSizeWithPaddedRows) {
    Picture p;
    // 368 pixels of 4 bytes give 1472, already a multiple of 64 (23 × 64), so no padding is added.
    ASSERT_TRUE(p.Reserve(368, 276));
    EXPECT_EQ(p.stride, 1472);
    EXPECT_EQ(p.stride % 64, 0);
    // 3 pixels need 12 bytes, which round up to one 64-byte row.
    ASSERT_TRUE(p.Reserve(3, 2));
    EXPECT_EQ(p.stride, 64);
    EXPECT_GE(p.capacity, size_t(1472) * 276) << "a smaller picture reuses the larger buffer";
    // A zero width or a negative height is rejected rather than sized.
    EXPECT_FALSE(p.Reserve(0, 10));
    EXPECT_FALSE(p.Reserve(10, -1));
}

TEST(VidroQueue, StopEndsAWaitingReceiverAndDiscardsWhatIsQueued) {
    EventQueue queue;
    std::atomic<int> result{-1};
    std::thread receiver([&] {
        Event e;
        result = queue.Wait(e) ? 1 : 0;
    });
    // The pause gives the receiver time to block in Wait, so the check below depends on timing.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), -1) << "Wait blocks while there is nothing";
    // Stop must wake the blocked Wait and make it return false even though nothing was posted.
    queue.Stop();
    receiver.join();
    EXPECT_EQ(result.load(), 0);

    // After Stop the queue no longer accepts work: an event is dropped, a picture post returns
    // false, and Wait returns at once.
    queue.PostEvent(EventKind::Error, "late");
    EXPECT_FALSE(queue.PostPicture(std::make_unique<Picture>()));
    Event e;
    EXPECT_FALSE(queue.Wait(e)) << "nothing is delivered after a stop";
}

TEST(VidroQueue, AWaitingReceiverWakesForAnEventFromAnotherThread) {
    EventQueue queue;
    std::thread producer([&] {
        std::this_thread::sleep_for(10ms);
        queue.PostEvent(EventKind::Error, "Cannot connect");
        // Finish follows the event, so the receiver gets the event first and then false, not a
        // hang.
        queue.Finish();
    });
    Event e;
    ASSERT_TRUE(queue.Wait(e));
    EXPECT_EQ(e.kind, EventKind::Error);
    EXPECT_EQ(e.text, "Cannot connect");
    EXPECT_FALSE(queue.Wait(e)) << "finished and drained";
    producer.join();
}

} // namespace
} // namespace vidro
