// camsim: simulated cameras of the maker, for tests and the demo.
//
//   camsim [--config FILE]... [--camera KEY=VALUE,...]... [--burst N] [--journal FILE]
//          [--ready-file FILE] [--port N] [--bind ADDRESS]
//
// Each --config file holds `[camera]` sections of `key = value` lines; each --camera adds one
// camera. All cameras of one process answer every request, in the order given.
//
// The cameras' settings can change while it runs, as a real camera's do: the LAN set command and
// the ConfigMng form post change addresses, DHCP state and credentials; a wireless update makes a
// camera join the wireless network. A new address takes the old one's place on its interface in
// the namespace camsim runs in (see namespace_address.h), so camsim belongs in a namespace of its
// own, as the test network runs it.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "tools/camsim/camera_config.h"
#include "tools/camsim/discovery_server.h"
#include "tools/camsim/event_loop.h"
#include "tools/camsim/http_server.h"
#include "tools/camsim/journal.h"
#include "tools/camsim/rtsp_server.h"
#include "tools/camsim/wire_layout.h"

namespace {

using namespace seekmark::camsim;

constexpr const char* kUsage =
    "usage: camsim [--config FILE]... [--camera KEY=VALUE,...]... [--burst N]\n"
    "              [--journal FILE] [--ready-file FILE] [--port N] [--bind ADDRESS]\n"
    "camera keys: title long_title short_title model mac aux_text ip mask gateway dns1 dns2\n"
    "  autoip dhcp http_port header_version info_version network_type wireless command\n"
    "  body_length marker gate_fields kovs_enabled kovs_id https_enabled https_scheme\n"
    "  https_port reply=broadcast|unicast rtsp_port (554; 0: no RTSP)\n"
    "live streams: frame_counter (each picture carries its frame number as a row of\n"
    "  blocks near its top; off by default) frame_rate (1..60, 25) key_frame_interval\n"
    "  (pictures from one key frame to the next, 1..600; default: one a second)\n"
    "web server: auth=digest|basic|https_only user password reject_after=N\n"
    "  https_cert=selfsigned|expired firmware bonjour appearance3 profile1..profile9\n"
    "  param.<Name>=<value> config_mng_status=N (answers the form post N, changes nothing)\n"
    "wireless (with wireless=yes): wireless_mac (default: the MAC with bit 7 of its 4th byte\n"
    "  flipped) survey_network=BSSID|ESSID|MODE|CHANNEL|ENCRYPTION|SIGNAL[|WPAMETHOD|CIPHERMODE]\n"
    "  (once per network seen) network_key=ESSID|KEY (the key that network takes; without\n"
    "  one it takes any) survey_lines=8|6 wireless_up_delay_ms=N (5000)\n"
    "  param.Network.Wireless.<Name> param.Network.Interface.I1.<Name>\n"
    "  param.Network.InterfaceSelectMode\n"
    "  a wireless update joins only a network its survey lists (the ESSID, and the BSSID when\n"
    "  one is sent), with a security mode that matches the network's encryption and the\n"
    "  network's key; the journal says why a camera does not join\n"
    "fault modes: silent short=N duplicate=N wrong_magic\n"
    "  http_fault=none|never_answers|keeps_open|endless wireless_never_up\n"
    "  ignore_lan_set (the camera takes no LAN set command, however right)\n"
    "settings changed from the network: the LAN set command on the discovery port, the form\n"
    "  post /goform/ConfigMng (info_version 10), a wireless update with\n"
    "  Network.InterfaceSelectMode=auto; a new address is moved in the camera's own network\n"
    "  namespace, never in the machine's own\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<CameraConfig> cameras;
    unsigned burst = 0;
    std::string journal;
    std::string ready_file;
    std::uint16_t port = kDiscoveryPort;
    Ipv4 bind_address = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename T> T ParseCount(std::string_view option, std::string_view text) {
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        throw UsageError(std::string(option) + ": not a number: " + std::string(text));
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            throw UsageError(std::string(option) + " needs a value (or is unknown)");
        const std::string value = argv[++i];
        if (option == "--config") {
            for (auto& camera : ParseConfigText(ReadFile(value)))
                options.cameras.push_back(std::move(camera));
        } else if (option == "--camera") {
            options.cameras.push_back(ParseCameraArgument(value));
        } else if (option == "--burst") {
            options.burst = ParseCount<unsigned>(option, value);
        } else if (option == "--journal") {
            options.journal = value;
        } else if (option == "--ready-file") {
            options.ready_file = value;
        } else if (option == "--port") {
            options.port = ParseCount<std::uint16_t>(option, value);
        } else if (option == "--bind") {
            const auto address = ParseIpv4(value);
            if (!address)
                throw UsageError("--bind: not an IPv4 address: " + value);
            options.bind_address = *address;
        } else {
            throw UsageError("unknown option " + std::string(option));
        }
    }
    if (options.cameras.empty())
        throw UsageError("no camera configured (use --config or --camera)");
    if (options.burst > 0)
        options.cameras = ExpandBurst(options.cameras, options.burst);
    return options;
}

// Written under another name and renamed, so a waiting test never reads a half-written file.
void WriteReadyFile(const std::string& path, std::uint16_t port,
                    const std::vector<std::string>& services) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "pid " << ::getpid() << "\ndiscovery " << port << "\n";
        for (const auto& service : services)
            out << service << "\n";
        if (!out)
            throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + temporary + ": " + std::strerror(errno));
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options options = ParseOptions(argc, argv);
        EventLoop loop;
        Journal journal(options.journal);
        DiscoveryServer discovery(loop, options.cameras, journal, options.port,
                                  options.bind_address);
        // Declared before the web server, which hands it tunnels, so that it outlives it.
        RtspServer rtsp(loop, options.cameras, journal, options.bind_address);
        HttpServer web(loop, options.cameras, journal, options.bind_address);
        if (rtsp.Active())
            web.SetTunnelTaker(&rtsp);
        // New credentials hold for the live streams as for the web server.
        const auto credentials_changed = [&rtsp, &options](std::size_t camera) {
            rtsp.CredentialsChanged(camera, options.cameras[camera]);
        };
        discovery.SetCredentialsListener(credentials_changed);
        web.SetCredentialsListener(credentials_changed);
        std::fprintf(stderr, "camsim: %zu camera(s) answering discovery on %s:%u\n",
                     options.cameras.size(), FormatIpv4(options.bind_address).c_str(),
                     discovery.Port());
        std::vector<std::string> services = web.Describe();
        for (auto& service : rtsp.Describe())
            services.push_back(std::move(service));
        for (const auto& service : services)
            std::fprintf(stderr, "camsim: serving %s\n", service.c_str());
        if (!options.ready_file.empty())
            WriteReadyFile(options.ready_file, discovery.Port(), services);
        const int signal = loop.Run();
        std::fprintf(stderr, "camsim: stopping (signal %d)\n", signal);
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "camsim: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camsim: %s\n", e.what());
        return 1;
    }
}
