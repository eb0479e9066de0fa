#include "platform/command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace seekmark {

namespace {

void WaitForEnd(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

class DetachedRunner final : public CommandRunner {
public:
    void SpawnDetached(const std::vector<std::string>& argv) override {
        const pid_t pid = Spawn(argv);
        if (pid <= 0)
            return;
        // Reaped when it ends, on a thread of its own: the caller never waits for it.
        std::thread([pid] { WaitForEnd(pid); }).detach();
    }

    void RunToEnd(const std::vector<std::string>& argv) override {
        const pid_t pid = Spawn(argv);
        if (pid > 0)
            WaitForEnd(pid);
    }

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
};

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
    static DetachedRunner real;
    return g_override ? *g_override : real;
}

void SetCommandRunner(CommandRunner* runner) {
    g_override = runner;
}

} // namespace seekmark
