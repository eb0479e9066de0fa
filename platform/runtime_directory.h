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
// 0700. When that name is taken otherwise (another user made it first), "<homeDir>/.cache/
// seekmark", made with mode 0700 where missing, when the home folder and its ".cache" are `uid`'s
// and nobody else can write them: one folder whatever the run, so that a second instance finds
// the first one's lock there, and no folder per run is left behind. Empty when none is to be had.
std::string ChooseRuntimeDirectory(const char* xdgRuntimeDir, const std::string& userRunDir,
                                   const std::string& tempBase, const std::string& homeDir,
                                   uid_t uid);

// The same for this process: XDG_RUNTIME_DIR, /run/user/<uid>, $TMPDIR or /tmp, then $HOME (or
// the home folder the user database names).
std::string UserRuntimeDirectory();

} // namespace seekmark
