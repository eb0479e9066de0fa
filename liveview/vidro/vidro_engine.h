#pragma once
// The viewer's stream engine: one player per widget, with the viewer's properties, Play and Stop.
// FFmpeg opens, reads and decodes on the player's engine thread; a second thread, the delivery
// thread, makes the callbacks. Between them sits an EventQueue (vidro_queue.h) that holds at most
// kMaxPendingFrames pictures and drops the oldest when the receiver falls behind, so a slow
// receiver costs pictures, never memory, and never stalls the network read.
//
// Events, per Play:
//   connected     the first picture has been decoded (so the window's "Success" means a picture
//                 is on its way, not merely that a server answered);
//   frame         every decoded picture, converted to BGRA and scaled down to fit the options'
//                 box with its shape kept;
//   disconnected  the stream ended after connected; an error with the reason follows;
//   error         short text for the user; nothing follows it.
// A Stop (or the next Play, or destroy) ends a stream silently: no event after it returns.
//
// Stop order: set the stop flag (the interrupt callback FFmpeg polls sees it), wake the engine
// thread out of its blocking poll(), join it (it frees the decoder, the demuxer and the converter
// on its way out), then join the delivery thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "liveview/vidro/vidro_pictures.h"
#include "liveview/vidro/vidro_plan.h"
#include "liveview/vidro/vidro_queue.h"
#include "liveview/vidro_api.h"

namespace vidro {

struct EngineOptions {
    // FFmpeg's socket time-out for every network wait of a stream (microseconds).
    int64_t ioTimeoutUs = 5'000'000;
    // Longest time one attempt to open may take in total, however the server trickles its bytes.
    int64_t attemptDeadlineUs = 7'000'000;
    // Longest time from an opened stream to its first picture.
    int64_t firstPictureDeadlineUs = 10'000'000;
    // Pictures are scaled down to fit this box: twice the widget's 196x138, so they stay sharp on a
    // high-density screen while costing a fraction of full-size conversion.
    int maxFrameWidth = 392;
    int maxFrameHeight = 276;
    // Interrupt FFmpeg's poll() with a signal on Stop instead of waiting for its 100 ms polling
    // slice to end. Off only to measure the difference.
    bool wakeBlockedRead = true;
    // Decode H.264 NAL unit by NAL unit as they come whole, H.265 and MPEG-4 picture by picture
    // (vidro_pictures.h), so a picture leaves the decoder with its last byte instead of when the
    // next picture begins. Off only to measure the difference: FFmpeg's parsers then gather each
    // picture.
    bool decodeWholeUnits = true;
};

// Counters a benchmark or test may read while a stream runs.
struct EngineCounters {
    std::atomic<uint64_t> picturesDecoded{0};
    std::atomic<uint64_t> picturesDropped{0}; // dropped from the queue: the receiver was slow
    std::atomic<uint64_t> attemptsStarted{0};
    // Fragments, slices and packets that came after their unit or picture had been decoded (see
    // vidro_pictures.h); non-zero only with a camera whose packetizer or encoder breaks the usual
    // pattern.
    AssemblyCounters assembly;
};

class Session;

class Player {
public:
    explicit Player(const VidroCallbacks& callbacks, EngineOptions options = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void SetInt(int id, int32_t value);
    void SetText(int id, const char* utf8);
    Settings CurrentSettings() const;

    // Stops a running stream first, then starts the stream of the current properties. Returns at
    // once; the outcome arrives as events from the player's threads.
    void Play();
    // Returns promptly; no callback runs after it returns. From inside a callback it ends the
    // stream just as well (no further callback), and the stream's threads are joined by the next
    // Play, Stop or the destructor. Play from inside a callback only stops (starting anew there
    // could deadlock against a Stop waiting for that very callback); the destructor must not run
    // inside a callback.
    void Stop();

    const EngineCounters& Counters() const { return counters_; }

private:
    bool StopFromCallback();

    const VidroCallbacks callbacks_;
    const EngineOptions options_;
    EngineCounters counters_;

    mutable std::mutex settingsMutex_;
    Settings settings_;

    // Serialises Play, Stop and destruction.
    std::mutex control_;
    std::unique_ptr<Session> session_;
};

// Prepares FFmpeg for use by the viewer once per process: network and TLS set-up, and its log kept
// quiet unless the host program chose a level (its messages could carry addresses).
void InitialiseFfmpegOnce();

} // namespace vidro
