#pragma once
// A single-threaded poll loop shared by every service of the simulator (discovery now; HTTP,
// HTTPS and RTSP join it as further watched descriptors), so that they all see one consistent
// camera state without locks.

#include <chrono>
#include <functional>
#include <map>

namespace seekmark::camsim {

class EventLoop {
public:
    using Handler = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // Blocks SIGTERM and SIGINT and receives them through a descriptor, so that a signal ends
    // Run() between two handlers instead of interrupting one half-way.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Calls `on_readable` whenever `fd` has data (or an error) waiting. Handlers may watch and
    // unwatch descriptors, their own included.
    void Watch(int fd, Handler on_readable);
    void Unwatch(int fd);

    // Calls `handler` once, `delay` from now.
    void After(std::chrono::milliseconds delay, Handler handler);

    // Runs until Stop() or a termination signal; returns the signal number, or 0.
    int Run();
    void Stop() { stopping_ = true; }

private:
    int signal_fd_ = -1;
    int received_signal_ = 0;
    bool stopping_ = false;
    std::map<int, Handler> watched_;
    std::multimap<Clock::time_point, Handler> timers_;
};

} // namespace seekmark::camsim
