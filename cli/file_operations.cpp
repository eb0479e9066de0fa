#include "cli/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#endif

namespace seekmark {

namespace {

constexpr const char* kNotRegular = "not a regular file";

#ifdef _WIN32
int OpenForReading(const std::string& path) {
    // Bytes as they are in the file: no line-end translation, no end at a Ctrl+Z.
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
}
#else
int OpenForReading(const std::string& path) {
    // Not through a symbolic link, and without waiting for a writer should it be a pipe: what it
    // is shows next.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}
#endif

} // namespace

std::optional<FileText> ReadWholeFile(const std::string& path, std::size_t limit,
                                      std::string& error) {
    const bool standardInput = path == "-";
#ifdef _WIN32
    if (standardInput)
        ::_setmode(STDIN_FILENO, _O_BINARY);
#endif
    const int fd = standardInput ? STDIN_FILENO : OpenForReading(path);
    if (fd < 0) {
#ifdef ELOOP
        error = errno == ELOOP ? kNotRegular : std::strerror(errno);
#else
        error = std::strerror(errno);
#endif
        return std::nullopt;
    }
    FileText file;
    if (!standardInput) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) {
            error = kNotRegular;
            ::close(fd);
            return std::nullopt;
        }
#ifndef _WIN32
        file.othersCanRead = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
        // A regular file never makes a read wait: back to blocking reads all the same.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    }
    char buffer[65536];
    while (true) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        file.text.append(buffer, static_cast<std::size_t>(n));
        if (file.text.size() > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            break;
        }
    }
    if (!standardInput)
        ::close(fd);
    if (!error.empty())
        return std::nullopt;
    return file;
}

std::string OthersCanReadWarning(const std::string& program, const std::string& what,
                                 const std::string& path) {
    return program + ": warning: " + what + " " + path +
           " can be read by other users of this computer (chmod go-r makes it yours alone)\n";
}

} // namespace seekmark
