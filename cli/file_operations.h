#pragma once
// Reading the files the command line is given that may hold passwords: the plan and the password
// files.

#include <cstddef>
#include <optional>
#include <string>

namespace seekmark {

struct FileText {
    std::string text;
    // Whether users other than the file's owner may read it (group or others); never for
    // standard input.
    bool othersCanRead = false;
};

// The whole of `path` ("-": standard input), refusing more than `limit` bytes and a path that is
// not a regular file itself: a symbolic link (to any file), a folder, a device, a pipe. Nothing
// (and `error` says why) when it cannot be read whole.
std::optional<FileText> ReadWholeFile(const std::string& path, std::size_t limit,
                                      std::string& error);

// The warning for `what` (a file named by the user) that others can read, naming the file, as
// the command line writes it to standard error.
std::string OthersCanReadWarning(const std::string& program, const std::string& what,
                                 const std::string& path);

} // namespace seekmark
