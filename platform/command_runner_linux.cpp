#include "platform/command_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace seekmark {

namespace {

class DetachedRunner final : public CommandRunner {
public:
    void SpawnDetached(const std::vector<std::string>& argv) override {
        if (argv.empty())
            return;
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        // Double fork: the grandchild is adopted by init, so nothing is left to reap and the
        // caller waits only for the short-lived child.
        const pid_t child = fork();
        if (child < 0)
            return;
        if (child == 0) {
            if (fork() != 0)
                _exit(0);
            setsid();
            const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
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
