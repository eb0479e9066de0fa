/*
 * Runs a single-threaded loop over three sources: a signalfd for SIGTERM and SIGINT, descriptors
 * registered with Watch, and one-shot timers registered with After. Each turn of Run() first fires
 * every due timer. It then derives the poll timeout from the earliest remaining timer and polls
 * the signal descriptor along with every watched one. Finally it calls the handlers of the
 * readable descriptors in ascending descriptor order. A received signal or Stop() ends Run()
 * between two handlers, never inside one.
 */
#include "tools/camsim/event_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace seekmark::camsim {

EventLoop::EventLoop() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The signals must be blocked before the signalfd can receive them; otherwise their default
    // action would end the process before the descriptor is read.
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw std::runtime_error(std::string("sigprocmask: ") + std::strerror(errno));
    // Non-blocking, so the read in Run() cannot stall the loop if nothing is pending after all.
    signal_fd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd_ < 0)
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    // A peer closing a connection must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
}

EventLoop::~EventLoop() {
    if (signal_fd_ >= 0)
        ::close(signal_fd_);
}

void EventLoop::Watch(int fd, Handler on_readable) {
    watched_[fd] = std::move(on_readable);
}

void EventLoop::Unwatch(int fd) {
    watched_.erase(fd);
}

void EventLoop::After(std::chrono::milliseconds delay, Handler handler) {
    timers_.emplace(Clock::now() + delay, std::move(handler));
}

int EventLoop::Run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        // Timers that are due run first, each removed before it runs so it may add new ones.
        while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
            auto handler = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            handler();
            if (stopping_)
                return received_signal_;
        }
        // With no pending timer, -1 makes poll wait indefinitely. Otherwise the wait is rounded
        // up, so 2.3 ms left becomes 3 ms and the loop never wakes just short of the deadline. A
        // deadline already passed gives 0.
        int timeout_ms = -1;
        if (!timers_.empty()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - Clock::now());
            timeout_ms =
                static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        }

        fds.clear();
        // The signal descriptor always sits at index 0, which the checks below rely on. The list
        // is rebuilt every turn because handlers may have changed watched_.
        fds.push_back({signal_fd_, POLLIN, 0});
        for (const auto& [fd, handler] : watched_)
            fds.push_back({fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info;
            // A read that does not return a full record does not end Run(); the watched handlers
            // still run.
            if (::read(signal_fd_, &info, sizeof info) == sizeof info) {
                received_signal_ = static_cast<int>(info.ssi_signo);
                return received_signal_;
            }
        }
        for (std::size_t i = 1; i < fds.size() && !stopping_; ++i) {
            if (fds[i].revents == 0)
                continue;
            // Copied, because the handler may unwatch its own descriptor.
            const auto it = watched_.find(fds[i].fd);
            // A descriptor unwatched by an earlier handler in this turn is skipped even though
            // poll reported it.
            if (it == watched_.end())
                continue;
            auto handler = it->second;
            handler();
        }
    }
    return received_signal_;
}

} // namespace seekmark::camsim
