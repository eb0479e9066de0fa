#include "platform/runtime_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace seekmark {

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
    if (path.empty() || path.front() != '/')
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

namespace {

// A folder (followed where it is a link, as a home folder may be) of `uid`'s that nobody else can
// write.
bool IsOwnedUnshared(const std::string& path, uid_t uid) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 022) == 0;
}

// `path`, made with mode 0700 where missing; whether it is there now.
bool MadeOrThere(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string ChooseRuntimeDirectory(const char* xdgRuntimeDir, const std::string& userRunDir,
                                   const std::string& tempBase, const std::string& homeDir,
                                   uid_t uid) {
    if (xdgRuntimeDir != nullptr && IsPrivateDirectory(xdgRuntimeDir, uid))
        return xdgRuntimeDir;
    if (IsPrivateDirectory(userRunDir, uid))
        return userRunDir;
    // In a shared folder another user may have made this name first (a folder open to others, a
    // symbolic link): it is used only when it is a folder of ours with mode 0700, whoever made
    // it.
    if (!tempBase.empty() && tempBase.front() == '/') {
        const std::string own = tempBase + "/seekmark-" + std::to_string(uid);
        struct stat info {};
        if (MadeOrThere(own) && IsPrivateDirectory(own, uid) && lstat(own.c_str(), &info) == 0 &&
            (info.st_mode & 07777) == 0700)
            return own;
    }
    // Taken: a folder in the user's home, where nobody else can make a name.
    if (!IsOwnedUnshared(homeDir, uid))
        return {};
    const std::string cache = homeDir + "/.cache";
    if (!MadeOrThere(cache) || !IsOwnedUnshared(cache, uid))
        return {};
    const std::string own = cache + "/seekmark";
    if (!MadeOrThere(own) || !IsPrivateDirectory(own, uid))
        return {};
    return own;
}

std::string UserRuntimeDirectory() {
    const uid_t uid = getuid();
    const char* tmp = std::getenv("TMPDIR");
    // The session's HOME, else the user database's: either is checked to be this user's alone.
    const char* set = std::getenv("HOME");
    std::string home = set != nullptr && *set == '/' ? set : "";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (home.empty() && getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        home = found->pw_dir;
    return ChooseRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"),
                                  "/run/user/" + std::to_string(uid),
                                  tmp != nullptr && *tmp == '/' ? tmp : "/tmp", home, uid);
}

} // namespace seekmark
