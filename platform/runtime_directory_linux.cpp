#include "platform/runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace seekmark {

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
    if (path.empty() || path.front() != '/')
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

std::string ChooseRuntimeDirectory(const char* xdgRuntimeDir, const std::string& userRunDir,
                                   const std::string& tempBase, uid_t uid) {
    if (xdgRuntimeDir != nullptr && IsPrivateDirectory(xdgRuntimeDir, uid))
        return xdgRuntimeDir;
    if (IsPrivateDirectory(userRunDir, uid))
        return userRunDir;
    if (tempBase.empty() || tempBase.front() != '/')
        return {};
    // In a shared folder another user may have made this name first: it is used only when it
    // turns out to be ours and private, whoever made it.
    const std::string own = tempBase + "/seekmark-" + std::to_string(uid);
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateDirectory(own, uid) ? own : std::string();
}

std::string UserRuntimeDirectory() {
    const uid_t uid = getuid();
    const char* tmp = std::getenv("TMPDIR");
    return ChooseRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"),
                                  "/run/user/" + std::to_string(uid),
                                  tmp != nullptr && *tmp == '/' ? tmp : "/tmp", uid);
}

} // namespace seekmark
