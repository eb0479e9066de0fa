#pragma once
// The hand-over between the engine thread (decoding) and the delivery thread (callbacks). Events
// (connected, disconnected, error) are never dropped and keep their order; pictures are bounded:
// with kMaxPendingFrames already waiting, a new one pushes out the oldest, so the receiver always
// gets the freshest picture and a slow receiver never holds up the network read. Picture buffers
// are recycled, so a running stream allocates nothing per picture.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vidro {

inline constexpr int kMaxPendingFrames = 2;

// A BGRA picture with rows padded to 64 bytes.
struct Picture {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    int width = 0;
    int height = 0;
    int stride = 0;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    // Makes room for a width x height picture; false when out of memory.
    bool Reserve(int w, int h);
};

enum class EventKind { Connected, Disconnected, Error, Frame };

struct Event {
    EventKind kind = EventKind::Error;
    std::string text;
    std::unique_ptr<Picture> picture; // for Frame
};

class EventQueue {
public:
    void PostEvent(EventKind kind, std::string text = {});
    // Returns false (and recycles the picture) once the queue is stopped; `droppedOldest` tells
    // whether a waiting picture made way for this one.
    bool PostPicture(std::unique_ptr<Picture> picture, bool* droppedOldest = nullptr);

    // Blocks until there is an event to deliver (true), or until the queue is stopped, or finished
    // and drained (false).
    bool Wait(Event& out);

    // From now on nothing is delivered; a waiting Wait returns false at once.
    void Stop();
    // The producer is done: what is queued is still delivered, then Wait returns false.
    void Finish();

    std::unique_ptr<Picture> TakeBuffer();
    void Recycle(std::unique_ptr<Picture> picture);

    uint64_t Dropped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    std::vector<std::unique_ptr<Picture>> spare_;
    int pendingPictures_ = 0;
    uint64_t dropped_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
};

} // namespace vidro
