// The demo: a test network with a handful of varied simulated cameras, and the program started
// inside its host namespace, so that a newcomer without cameras sees the tool at work. Everything
// is removed again when the program closes.
//
//   seekmark-demo PROGRAM
//
// PROGRAM is the program as built for the simulated network (Seekmark-simnet), which records its
// firewall commands instead of running them. Needs root for the namespaces. When started through
// sudo, the program runs as the user who called sudo, on that user's display, with no capability
// at all: the two network capabilities go to the network helper beside it (seekmark-nethelper),
// which the demo grants them as the install step would.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/testnet.h"
#include "tools/demo/demo_cameras.h"

namespace {

using seekmark::demo::DemoCameras;

// The command that starts the program: as the sudo caller when there is one, without any
// capability; with its firewall commands recorded, never run.
std::vector<std::string> ProgramCommand(const std::string& program, const std::string& tempDir) {
    std::vector<std::string> argv = {"env",
                                     "SEEKMARK_RECORD_COMMANDS=" + tempDir + "/commands.log"};
    const char* uid = std::getenv("SUDO_UID");
    const char* gid = std::getenv("SUDO_GID");
    if (uid && gid && std::string(uid) != "0") {
        argv.insert(argv.begin(),
                    {"setpriv", std::string("--reuid=") + uid, std::string("--regid=") + gid,
                     "--init-groups", "--inh-caps=-all", "--"});
    }
    argv.push_back(program);
    return argv;
}

// The helper beside the program gets the capabilities the program must not have, as the README's
// install step gives them; without them the demo still runs, minus the link-local camera.
void GrantHelperCapabilities(const std::string& program) {
    const std::string helper = std::filesystem::path(program).parent_path() / "seekmark-nethelper";
    if (!std::filesystem::exists(helper))
        return;
    const auto granted = seekmark::testnet::RunCommand(
        {"setcap", "cap_net_admin,cap_net_raw+ep", helper}, std::chrono::seconds(10));
    if (!granted.Ok())
        std::fprintf(stderr, "seekmark-demo: could not give %s its capabilities: %s\n",
                     helper.c_str(), granted.Describe().c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    const auto& available = seekmark::testnet::CheckAvailability();
    if (!available.available) {
        std::fprintf(stderr, "seekmark-demo: cannot build the demo network: %s\n",
                     available.reason.c_str());
        return 1;
    }
    // Ctrl+C reaches the program too, which then closes normally; the demo outlives it to remove
    // the network. (A handler, not SIG_IGN, so that the program does not inherit the ignoring.)
    std::signal(SIGINT, [](int) {});
    std::signal(SIGTERM, [](int) {});
    try {
        seekmark::testnet::TestNet net;
        // Every camera has the password the window starts with, so that live view works at once.
        for (const seekmark::demo::DemoCamera& c : DemoCameras())
            net.StartCamsim(net.AddCamera(seekmark::demo::DemoCameraOptions(c)));
        GrantHelperCapabilities(argv[1]);
        std::printf("seekmark-demo: %zu simulated cameras on a private network; close the window "
                    "to end the demo\n",
                    DemoCameras().size());
        std::fflush(stdout);
        const auto result = net.RunInHostCommand(ProgramCommand(argv[1], net.TempDir().string()),
                                                 std::chrono::hours(24 * 365));
        std::fputs(result.out.c_str(), stdout);
        std::fputs(result.err.c_str(), stderr);
        return result.exit_code < 0 ? 1 : result.exit_code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seekmark-demo: %s\n", e.what());
        return 1;
    }
}
