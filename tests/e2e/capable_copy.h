#pragma once
// Files of the build copied into a folder of their own that every user can reach, the network
// helper among them given the two capabilities as the package's post-install step gives them;
// removed again at the end. End-to-end tests run the copies as ordinary users, so that what the
// helper may do comes from its file's capabilities alone.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/testnet.h"

namespace seekmark::testnet {

class CapableCopy {
public:
    // `files` are copied under their own names; the one named "seekmark-nethelper" gets the
    // capabilities. `prefix` names the folder (with the process number), so that tests of
    // different processes never share one.
    CapableCopy(const std::string& prefix, const std::vector<std::filesystem::path>& files) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& file : files)
            fs::copy_file(file, dir_ / file.filename());
        granted_ =
            RunCommand({"setcap", "cap_net_admin,cap_net_raw+ep", Path("seekmark-nethelper")});
    }
    ~CapableCopy() { std::filesystem::remove_all(dir_); }
    CapableCopy(const CapableCopy&) = delete;
    CapableCopy& operator=(const CapableCopy&) = delete;

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The setcap run: it fails where the file system takes no capabilities.
    const CommandResult& Granted() const { return granted_; }

private:
    std::filesystem::path dir_;
    CommandResult granted_;
};

} // namespace seekmark::testnet
