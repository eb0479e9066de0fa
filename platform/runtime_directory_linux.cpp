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
    // In a shared folder another user may have made this name first (a folder open to others, a
    // symbolic link): it is used only when it is a folder of ours with mode 0700, whoever made
    // it. Otherwise a folder of our own under a name nobody can foresee, made private at once.
    const std::string own = tempBase + "/seekmark-" + std::to_string(uid);
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    if (IsPrivateDirectory(own, uid) && lstat(own.c_str(), &info) == 0 &&
        (info.st_mode & 07777) == 0700)
        return own;
    std::string made = own + "-XXXXXX";
    if (mkdtemp(made.data()) == nullptr)
        return {};
    return IsPrivateDirectory(made, uid) ? made : std::string();
}

std::string UserRuntimeDirectory() {
    const uid_t uid = getuid();
    const char* tmp = std::getenv("TMPDIR");
    return ChooseRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"),
                                  "/run/user/" + std::to_string(uid),
                                  tmp != nullptr && *tmp == '/' ? tmp : "/tmp", uid);
}

} // namespace seekmark
