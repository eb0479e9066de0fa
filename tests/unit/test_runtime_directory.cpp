// Where a running instance keeps its lock and its socket: a folder only this user can write.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/runtime_directory.h"

namespace seekmark {
namespace {

namespace fs = std::filesystem;

// Each test works under a folder named after the process id. It is removed before and after the
// test, so leftovers from an earlier run cannot change results.
class RuntimeDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("seekmark-runtime-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // chmod runs after creation so the mode is exactly the one given, whatever the umask. It is
    // also reapplied when the folder already exists, which the repeated Home() calls and the reuse
    // of the own folder rely on.
    std::string Dir(const std::string& name, mode_t mode) {
        const fs::path path = root_ / name;
        fs::create_directories(path);
        chmod(path.c_str(), mode);
        return path.string();
    }

    // A home folder of this user's, made on first use.
    std::string Home() { return Dir("home", 0755); }

    // The sorted set of names lets a test prove that nothing new appeared in a folder.
    static std::set<std::string> Entries(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path root_;
    // The current user's id; uid_ + 1 serves as some other user.
    const uid_t uid_ = ::getuid();
};

// Only the 0700 and 0500 rows are expected to be private. Any group or other permission bit, a
// sticky shared folder, a symbolic link even to a private folder, a file, a missing path, a
// relative path or an empty one all count as not private.
TEST_F(RuntimeDirectory, OnlyAFolderOfThisUsersThatNobodyElseCanWriteIsPrivate) {
    const std::string target = Dir("target", 0700);
    fs::create_directory_symlink(target, root_ / "link");
    std::ofstream(root_ / "file").close();
    const struct {
        const char* name;
        std::string path;
        bool isPrivate;
    } cases[] = {
        {"mode 0700", Dir("private", 0700), true},
        {"mode 0500", Dir("readonly", 0500), true},
        {"group may enter", Dir("group-x", 0710), false},
        {"others may write", Dir("world", 0777), false},
        {"sticky shared", Dir("sticky", 01777), false},
        {"symbolic link to a private folder", (root_ / "link").string(), false},
        {"a file", (root_ / "file").string(), false},
        {"missing", (root_ / "missing").string(), false},
        {"relative", "relative/dir", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrivateDirectory(c.path, uid_), c.isPrivate) << c.name;
    // The same private folder fails for a different uid, so ownership is checked against the uid
    // passed in.
    EXPECT_FALSE(IsPrivateDirectory(target, uid_ + 1)) << "another user's folder";
}

// The rows expect this order: the session folder if it is absolute and private, else the user run
// folder, else temp/seekmark-<uid>. In the last row the session folder is shared and the user run
// folder is missing, so the call must create its own folder.
TEST_F(RuntimeDirectory, TheSessionsFolderFirstThenTheUsersThenAPrivateOneInTheTemporaryFolder) {
    const std::string session = Dir("session", 0700);
    const std::string user = Dir("user", 0700);
    const std::string shared = Dir("shared", 0777);
    const std::string temp = Dir("tmp", 01777);
    const std::string own = temp + "/seekmark-" + std::to_string(uid_);
    const struct {
        const char* name;
        const char* xdg;
        std::string userRun;
        std::string chosen;
    } cases[] = {
        {"session folder", session.c_str(), user, session},
        {"session folder unsafe", shared.c_str(), user, user},
        {"no session folder", nullptr, user, user},
        {"relative session folder", "run/user", user, user},
        {"neither: own folder in the temporary one", shared.c_str(), (root_ / "none").string(),
         own},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseRuntimeDirectory(c.xdg, c.userRun, temp, Home(), uid_), c.chosen) << c.name;
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the created folder would fail
    // the 0700 check.
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Someone else made the name first, or left it open: the program does not move in, but into a
// folder in the user's home, the same one for every start (so that a second instance finds the
// first one's lock) and nothing made per run.
TEST_F(RuntimeDirectory, ATakenFolderInTheTemporaryFolderIsReplacedByOneInTheHome) {
    const std::string temp = Dir("tmp", 01777);
    const std::string own = temp + "/seekmark-" + std::to_string(uid_);
    const std::string missing = (root_ / "none").string();
    const std::string home = Home();
    const std::string inHome = home + "/.cache/seekmark";
    // Calls twice to show the home fallback is the same path on every start. It also checks that
    // the temporary folder's entries are unchanged, so the fallback made nothing there, and that
    // the home folder ends up private.
    const auto expectHome = [&](const char* name) {
        const auto before = Entries(temp);
        EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, temp, home, uid_), inHome) << name;
        EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, temp, home, uid_), inHome) << name;
        EXPECT_EQ(Entries(temp), before) << name << ": a folder left in the temporary folder";
        EXPECT_TRUE(IsPrivateDirectory(inHome, uid_)) << name;
    };

    // A link at the folder's own name is refused even though it points at a private folder.
    fs::create_directory_symlink(Dir("elsewhere", 0700), own);
    expectHome("a symbolic link");
    fs::remove(own);

    // This path is the same as own, created open to everyone.
    Dir("tmp/seekmark-" + std::to_string(uid_), 0777);
    expectHome("open to others");
    // Mode 0500 passes IsPrivateDirectory in the test above but is still refused here, so the
    // chosen folder must also be writable by its owner.
    chmod(own.c_str(), 0500);
    expectHome("not writable by its owner");
    chmod(own.c_str(), 0700);
    EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, temp, home, uid_), own)
        << "ours and private";

    // With own open again and no temporary folder given, the home fallback is chosen.
    chmod(own.c_str(), 0777);
    EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, "", home, uid_), inHome)
        << "no temporary folder";
    // A home that others can write gives an empty result instead of any folder, and so does an
    // empty home.
    chmod(home.c_str(), 0777);
    EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, temp, home, uid_), "")
        << "a home others can write";
    EXPECT_EQ(ChooseRuntimeDirectory(nullptr, missing, temp, "", uid_), "") << "no home";
}

} // namespace
} // namespace seekmark
