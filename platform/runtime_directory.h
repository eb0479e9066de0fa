#pragma once
// The folder for the files that mark a running instance (its lock and its local socket): one
// only this user can write, so that no other user can take a name in it or put a file in its
// place. Never the shared temporary folder itself.

#include <string>
#include <sys/types.h>

namespace seekmark {

// Whether `path` is a folder of this user's that nobody else can write: an absolute path, a
// directory itself (not a symbolic link), owned by `uid`, with no write or search right for
// group and others.
bool IsPrivateDirectory(const std::string& path, uid_t uid);

// The first of these that is private: `xdgRuntimeDir` (the XDG_RUNTIME_DIR the session set up),
// then `userRunDir` ("/run/user/<uid>"), then "<tempBase>/seekmark-<uid>", created with mode
// 0700 when missing and used only when it is a folder (not a symbolic link) of `uid`'s with mode
// 0700. When that name is taken otherwise, a new private folder "<tempBase>/seekmark-<uid>-XXXXXX"
// (mkdtemp) of this call's own. Empty when there is no temporary folder to make one in.
std::string ChooseRuntimeDirectory(const char* xdgRuntimeDir, const std::string& userRunDir,
                                   const std::string& tempBase, uid_t uid);

// The same for this process: XDG_RUNTIME_DIR, /run/user/<uid>, then $TMPDIR or /tmp.
std::string UserRuntimeDirectory();

} // namespace seekmark
