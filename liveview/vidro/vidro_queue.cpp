/*
 * Implements the picture buffers and the locked queue between the two threads. The engine takes a
 * buffer with TakeBuffer, sizes it with Reserve, fills it and hands it to PostPicture. The
 * delivery thread takes events with Wait and gives buffers back through Recycle. Pictures that are
 * dropped, or posted after Stop, go to the spare list instead of being freed. One mutex guards all
 * state, and the condition variable wakes Wait on every post, Stop or Finish.
 */
#include "liveview/vidro/vidro_queue.h"

#include <algorithm>

extern "C" {
#include <libavutil/mem.h>
}

namespace vidro {

Picture::~Picture() {
    av_free(data);
}

bool Picture::Reserve(int w, int h) {
    if (w <= 0 || h <= 0)
        return false;
    // 64-byte rows let swscale use its widest stores.
    const int rowBytes = (w * 4 + 63) & ~63;
    const size_t needed = size_t(rowBytes) * size_t(h);
    // The buffer only grows, so a smaller picture reuses the current allocation.
    if (needed > capacity) {
        av_free(data);
        data = static_cast<uint8_t*>(av_malloc(needed));
        // After a failed allocation, capacity is 0, so the next Reserve tries again.
        capacity = data ? needed : 0;
        if (!data)
            return false;
    }
    width = w;
    height = h;
    stride = rowBytes;
    return true;
}

void EventQueue::PostEvent(EventKind kind, std::string text) {
    std::lock_guard lock(mutex_);
    if (stopped_)
        return;
    events_.push_back(Event{kind, std::move(text), nullptr});
    changed_.notify_one();
}

bool EventQueue::PostPicture(std::unique_ptr<Picture> picture, bool* droppedOldest) {
    if (droppedOldest)
        *droppedOldest = false;
    std::lock_guard lock(mutex_);
    if (stopped_) {
        spare_.push_back(std::move(picture));
        return false;
    }
    if (pendingPictures_ >= kMaxPendingFrames) {
        // pendingPictures_ counts the Frame events in events_, so at the limit at least one is
        // queued and find_if cannot return end().
        auto oldest = std::find_if(events_.begin(), events_.end(),
                                   [](const Event& e) { return e.kind == EventKind::Frame; });
        spare_.push_back(std::move(oldest->picture));
        events_.erase(oldest);
        --pendingPictures_;
        ++dropped_;
        if (droppedOldest)
            *droppedOldest = true;
    }
    events_.push_back(Event{EventKind::Frame, {}, std::move(picture)});
    ++pendingPictures_;
    changed_.notify_one();
    return true;
}

bool EventQueue::Wait(Event& out) {
    std::unique_lock lock(mutex_);
    // Finish alone does not stop the loop while events remain, but Stop returns false even with
    // events still queued.
    changed_.wait(lock, [this] { return stopped_ || finished_ || !events_.empty(); });
    if (stopped_ || events_.empty())
        return false;
    out = std::move(events_.front());
    events_.pop_front();
    if (out.kind == EventKind::Frame)
        --pendingPictures_;
    return true;
}

void EventQueue::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void EventQueue::Finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

std::unique_ptr<Picture> EventQueue::TakeBuffer() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            auto picture = std::move(spare_.back());
            spare_.pop_back();
            return picture;
        }
    }
    // A new buffer is made outside the lock, so it never holds up the delivery thread.
    return std::make_unique<Picture>();
}

void EventQueue::Recycle(std::unique_ptr<Picture> picture) {
    if (!picture)
        return;
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(picture));
}

uint64_t EventQueue::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace vidro
