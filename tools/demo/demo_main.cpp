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

namespace {

using seekmark::testnet::CameraOptions;

struct DemoCamera {
    const char* title;
    const char* address; // empty: link-local only
    const char* linkLocal;
    std::vector<std::pair<const char*, const char*>> settings;
};

const std::vector<DemoCamera>& DemoCameras() {
    static const std::vector<DemoCamera> cameras = {
        {"Front Door",
         "10.77.0.21/24",
         "169.254.77.21",
         {{"model", "TC-5120W"},
          {"firmware", "6.0.1"},
          {"info_version", "5A"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "1"},
          {"dhcp", "0"},
          {"kovs_enabled", "1"},
          {"kovs_id", "KV21000001"},
          {"https_enabled", "1"},
          {"https_scheme", "https"},
          {"https_port", "8443"}}},
        {"Garage",
         "10.77.0.22/24",
         "169.254.77.22",
         {{"model", "TC-3100W"},
          {"firmware", "5.2.1"},
          {"appearance3", "yes"},
          {"info_version", "3B"},
          {"header_version", "02"},
          {"network_type", "2"},
          {"wireless", "1"}}},
        {"backyard",
         "10.77.0.23/24",
         "",
         {{"model", "TC-1010"},
          {"firmware", "5.2.1"},
          {"appearance3", "no"},
          {"info_version", "2A"},
          {"header_version", "01"},
          {"network_type", "1"},
          {"http_port", "8080"}}},
        {"Lobby",
         "10.77.0.24/24",
         "169.254.77.24",
         {{"model", "TC-4200"},
          {"info_version", "4A"},
          {"header_version", "02"},
          {"network_type", "-1"},
          {"wireless", "0"}}},
        {"Warehouse",
         "",
         "169.254.77.25",
         {{"model", "TC-5120W"},
          {"info_version", "5B"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "1"}}},
        {"Office 2nd floor",
         "192.168.20.30/24",
         "169.254.77.30",
         {{"model", "TC-2210"},
          {"info_version", "10"},
          {"header_version", "02"},
          {"network_type", "1"},
          {"wireless", "0"}}},
    };
    return cameras;
}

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
        for (const DemoCamera& c : DemoCameras()) {
            CameraOptions options;
            if (*c.address)
                options.Address(c.address);
            if (*c.linkLocal)
                options.LinkLocal(c.linkLocal);
            options.Set("title", c.title);
            // The password the window starts with, so that live view works at once.
            options.Set("password", "sorel");
            for (const auto& [key, value] : c.settings)
                options.Set(key, value);
            net.StartCamsim(net.AddCamera(options));
        }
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
