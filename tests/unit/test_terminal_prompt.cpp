// The password prompt on the terminal: what is typed is not echoed, comes back whole without its
// line end, and the terminal's echo is back on afterwards. Run against a pseudo-terminal that a
// child process takes as its controlling terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/terminal_prompt.h"

namespace seekmark {
namespace {

// Reads from `fd` until `text` has appeared or nothing comes for a long while (a guard against a
// hang, not a timing check). Returns everything read.
std::string ReadUntil(int fd, const std::string& text) {
    std::string got;
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

struct PromptRun {
    std::string shown;    // what the terminal showed
    std::string returned; // what the prompt gave back, "<nothing>" when nothing
    bool echoAfter = false;
};

PromptRun Prompt(const std::string& typed) {
    PromptRun run;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    int result[2];
    if (::pipe(result) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::close(result[0]);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const std::optional<std::string> secret = ReadSecretFromTerminal("Password: ");
        const std::string out = secret ? "=" + *secret : std::string("<nothing>");
        [[maybe_unused]] const ssize_t n = ::write(result[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(result[1]);
    run.shown = ReadUntil(master, "Password: ");
    [[maybe_unused]] const ssize_t n = ::write(master, typed.data(), typed.size());
    std::string answer;
    char buffer[256];
    for (ssize_t r; (r = ::read(result[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(r));
    ::waitpid(child, nullptr, 0);
    run.shown += ReadUntil(master, "\n");
    run.returned = answer.starts_with("=") ? answer.substr(1) : answer;
    termios after{};
    ::tcgetattr(slave, &after);
    run.echoAfter = (after.c_lflag & ECHO) != 0;
    ::close(result[0]);
    ::close(master);
    ::close(slave);
    return run;
}

TEST(TerminalPrompt, TypedSecretIsNotEchoedAndComesBackWhole) {
    const PromptRun run = Prompt(" s3cr et \n");
    EXPECT_EQ(run.returned, " s3cr et ");
    EXPECT_EQ(run.shown.find("s3cr"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find("Password: "), std::string::npos) << run.shown;
    EXPECT_TRUE(run.echoAfter);
}

} // namespace
} // namespace seekmark
