#include "platform/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace seekmark {

namespace {

// The waits for the commands the program started, all ended by the end of the run: each returns
// when its command ends (reaping it) or when the waits are stopped, whichever comes first; a
// command still running then runs on, reaped by whoever adopts it. The threads that wait for
// commands nobody waits for are joined when this is destroyed, at the end of the run.
class CommandWaits {
public:
    CommandWaits() : stop_(eventfd(0, EFD_CLOEXEC)) {}
    ~CommandWaits() {
        Stop();
        std::lock_guard lock(mutex_);
        for (Background& waiter : background_)
            waiter.thread.join();
        if (stop_ >= 0)
            close(stop_);
    }
    CommandWaits(const CommandWaits&) = delete;
    CommandWaits& operator=(const CommandWaits&) = delete;

    // Makes every wait under way return now and every later one at once.
    void Stop() {
        stopped_ = true;
        const std::uint64_t one = 1;
        if (stop_ >= 0)
            (void)!write(stop_, &one, sizeof one);
    }

    // Waits until `pid` has ended and reaps it, or until Stop; whether it ended.
    bool WaitForEnd(pid_t pid) {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0 || stop_ < 0)
            return PollForEnd(pid, pidfd);
        pollfd watched[2] = {{pidfd, POLLIN, 0}, {stop_, POLLIN, 0}};
        while (poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
        close(pidfd);
        if ((watched[0].revents & POLLIN) == 0)
            return false;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }

    // Waits for `pid` on a thread of its own; the caller goes on at once.
    void WaitInBackground(pid_t pid) {
        std::lock_guard lock(mutex_);
        // The threads whose command has ended are joined here, so that they do not pile up.
        background_.remove_if([](Background& waiter) {
            if (!*waiter.done)
                return false;
            waiter.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        background_.push_back({std::thread([this, pid, done] {
                                   WaitForEnd(pid);
                                   *done = true;
                               }),
                               done});
    }

private:
    struct Background {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Without a process descriptor (a kernel or a sandbox that refuses pidfd_open): asks every
    // 50 ms.
    bool PollForEnd(pid_t pid, int pidfd) {
        if (pidfd >= 0)
            close(pidfd);
        int status = 0;
        while (!stopped_) {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    const int stop_;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::list<Background> background_;
};

class DetachedRunner final : public CommandRunner {
public:
    void SpawnDetached(const std::vector<std::string>& argv) override {
        const pid_t pid = Spawn(argv);
        if (pid <= 0)
            return;
        // Reaped when it ends, on a thread of its own: the caller never waits for it.
        waits_.WaitInBackground(pid);
    }

    void RunToEnd(const std::vector<std::string>& argv) override {
        const pid_t pid = Spawn(argv);
        if (pid > 0)
            waits_.WaitForEnd(pid);
    }

    void StopWaiting() { waits_.Stop(); }

private:
    // Starts the command; its process id, or -1 when it could not be started.
    static pid_t Spawn(const std::vector<std::string>& argv) {
        if (argv.empty())
            return -1;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        // posix_spawn starts the command without copying this process's memory map (fork would
        // copy the page tables of a window program with all its libraries, on the window's
        // thread). The command gets a session of its own, the default signal dispositions and
        // mask, and /dev/null for its standard streams.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? pid : -1;
    }

    CommandWaits waits_;
};

DetachedRunner& RealRunner() {
    static DetachedRunner real;
    return real;
}

CommandRunner* g_override = nullptr;

} // namespace

void RecordingCommandRunner::SpawnDetached(const std::vector<std::string>& argv) {
    if (path_.empty())
        return;
    std::FILE* f = std::fopen(path_.c_str(), "a");
    if (!f)
        return;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i != 0)
            std::fputc('\t', f);
        // A line break inside an argument (a script) is written as "\n", so that every
        // command stays one line.
        for (const char c : argv[i]) {
            if (c == '\n')
                std::fputs("\\n", f);
            else
                std::fputc(c, f);
        }
    }
    std::fputc('\n', f);
    std::fclose(f);
}

CommandRunner& TheCommandRunner() {
    DetachedRunner& real = RealRunner();
    return g_override ? *g_override : real;
}

void StopWaitingForCommands() {
    RealRunner().StopWaiting();
}

void SetCommandRunner(CommandRunner* runner) {
    g_override = runner;
}

} // namespace seekmark
