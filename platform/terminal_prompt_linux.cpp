#include "platform/terminal_prompt.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace seekmark {

namespace {

constexpr std::size_t kSecretLimit = 4096;

void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    termios quiet = original;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed or
    // flushed away.
    if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    WriteText(fd, prompt);
    std::string line;
    bool ended = false, tooLong = false;
    while (true) {
        char ch = 0;
        const ssize_t n = ::read(fd, &ch, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of input before the line ended
        if (ch == '\n') {
            ended = true;
            break;
        }
        // A line over the limit is refused whole, never cut; it is read to its end all the
        // same, so that nothing of it is left for the shell.
        if (line.size() >= kSecretLimit)
            tooLong = true;
        else
            line.push_back(ch);
    }
    ::tcsetattr(fd, TCSAFLUSH, &original);
    WriteText(fd, "\n");
    ::close(fd);
    if (!ended || tooLong)
        return std::nullopt;
    return line;
}

} // namespace seekmark
