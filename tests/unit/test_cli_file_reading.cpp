// The files the command line reads that may hold passwords: only a regular file itself is read,
// and one that other users can read is told apart.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/file_operations.h"

namespace seekmark {
namespace {

namespace fs = std::filesystem;

class SecretFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time apart.
        // The remove_all before create_directories clears anything left by an earlier run that had
        // the same id.
        root_ = fs::temp_directory_path() / ("seekmark-files-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The unnamed ofstream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before chmod. The mode is set with chmod rather than at creation, so the
    // umask does not change it.
    std::string File(const std::string& name, const std::string& text, mode_t mode) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path.string();
    }

    fs::path root_;
};

// The cases mean a file counts as readable by others when the group-read bit (040) or the
// other-read bit (004) is set. The owner's bits alone do not count, so 0400 and 0600 are both
// false while 0640, 0604 and 0644 are true.
TEST_F(SecretFiles, AFileItselfIsReadAndOneOthersCanReadIsToldApart) {
    const struct {
        const char* name;
        mode_t mode;
        bool othersCanRead;
    } cases[] = {
        {"the owner's alone", 0600, false},           {"read-only, the owner's alone", 0400, false},
        {"the group may read", 0640, true},           {"anyone may read", 0604, true},
        {"the usual mode of a new file", 0644, true},
    };
    for (const auto& c : cases) {
        std::string error;
        // The six-byte text is well under the 4096-byte limit, so any refusal here comes from the
        // mode.
        const auto read = ReadWholeFile(File(c.name, "sorel\n", c.mode), 4096, error);
        // The assertion ends the test at the first case that fails and prints ReadWholeFile's
        // error text with the case name.
        ASSERT_TRUE(read.has_value()) << c.name << ": " << error;
        EXPECT_EQ(read->text, "sorel\n") << c.name;
        EXPECT_EQ(read->othersCanRead, c.othersCanRead) << c.name;
    }
}

// A link is refused even when it points at a regular file of this fixture, so the path itself must
// be a regular file. The pipe has no writer, so the expected refusal also means the call comes
// back instead of waiting for one. A missing path gives the system's text for the error.
TEST_F(SecretFiles, APathThatIsNoRegularFileItselfIsRefused) {
    const std::string target = File("target", "secret", 0600);
    fs::create_symlink(target, root_ / "link");
    // This link points outside the fixture's folder, at a file the system owns.
    fs::create_symlink("/etc/hostname", root_ / "link-to-hostname");
    fs::create_directory(root_ / "folder");
    // mkfifo returns 0 on success; without the pipe, the pipe case would test a missing path
    // instead.
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"a link to one of ours", (root_ / "link").string(), "not a regular file"},
        {"a link to a system file", (root_ / "link-to-hostname").string(), "not a regular file"},
        {"a folder", (root_ / "folder").string(), "not a regular file"},
        {"a pipe nobody writes to", (root_ / "pipe").string(), "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"missing", (root_ / "missing").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadWholeFile(c.path, 4096, error).has_value()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    std::string error;
    // A file of 4097 bytes is one byte over the 4096 limit, so it is refused, and the error text
    // names the limit that was passed in.
    EXPECT_FALSE(ReadWholeFile(File("large", std::string(4097, 'x'), 0600), 4096, error));
    EXPECT_EQ(error, "larger than 4096 bytes");
}

// The warning begins with the program name and ends with a newline. Between them it gives the
// label and the path as passed in.
TEST(SecretFileWarning, NamesTheFile) {
    EXPECT_EQ(OthersCanReadWarning("seekmark", "the password file", "/home/ada/pw.txt"),
              "seekmark: warning: the password file /home/ada/pw.txt can be read by other users "
              "of this computer (chmod go-r makes it yours alone)\n");
}

} // namespace
} // namespace seekmark
