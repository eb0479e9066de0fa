// How long one CheckCameraLogin takes against a simulated camera, next to curl fetching the same
// three paths with the same credentials from the same namespace in the same run: for a camera
// that takes Digest, one that takes Basic only (so every request is first refused), and one
// served over HTTPS. Prints median, minimum and maximum of a few runs and the ratio of the
// medians; asserts nothing.
//
//   bench_camhttp [--repeat N]
//
// Needs root, like the end-to-end tests. Two curl figures are printed: the transfer times curl
// reports itself (connections and requests only, the fair comparison the ratio uses), and the
// wall time of the whole curl process, start-up included.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "base/ipv4.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"

namespace {

using namespace seekmark;
using namespace seekmark::testnet;
using namespace seekmark::bench;

struct Scenario {
    const char* name;
    std::string address;
    std::vector<std::pair<std::string, std::string>> settings;
    bool https;
    std::vector<std::string> curlAuth; // curl's options for the camera's scheme
};

DeviceRecord Record(const Scenario& s) {
    DeviceRecord d{};
    d.InfoVersion[0] = '5';
    d.IpAddress = ParseIpv4(s.address).value();
    d.UsePrimaryAddress = 1;
    SetFieldText(d.HeaderVersion, "02");
    if (s.https) {
        SetFieldText(d.HttpsEnabled, "yes");
        SetFieldText(d.HttpsScheme, "https");
        d.HttpsPort = 443;
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
    const auto& availability = CheckAvailability();
    if (!availability.available) {
        std::fprintf(stderr, "bench_camhttp: %s\n", availability.reason.c_str());
        return 2;
    }

    const Scenario scenarios[] = {
        {"Digest", "10.77.0.20", {{"auth", "digest"}}, false, {"--digest"}},
        {"Basic fallback", "10.77.0.21", {{"auth", "basic"}}, false, {"--anyauth"}},
        {"HTTPS",
         "10.77.0.22",
         {{"auth", "digest"}, {"https_enabled", "yes"}},
         true,
         {"--anyauth", "-k"}},
    };
    const std::string groups[] = {std::string(kBonjourGroup), std::string(kFirmwareGroup),
                                  std::string(kAppearance3Group)};

    TestNet net;
    for (const auto& s : scenarios) {
        CameraOptions options;
        options.Address(s.address + "/24").Set("password", "pw").Set("firmware", "5.2");
        for (const auto& [key, value] : s.settings)
            options.Set(key, value);
        net.StartCamsim(net.AddCamera(options));
    }

    std::printf("one CheckCameraLogin (echo probe + 3 exchanges) vs curl fetching the same 3 "
                "paths; %d runs each, milliseconds\n",
                repeat);
    std::printf("%-15s %28s %28s %10s %28s\n", "camera", "CheckCameraLogin med/min/max",
                "curl transfers med/min/max", "ratio", "curl process med/min/max");
    for (const auto& s : scenarios) {
        Figures ours;
        Figures curlTransfer;
        Figures curlProcess;
        const DeviceRecord record = Record(s);
        int result = -99;
        net.RunInHost([&] {
            for (int i = 0; i < repeat; ++i) {
                DeviceRecord device = record;
                CameraHttpState state;
                CameraSession session{SystemCameraNetwork(), state, device, {}, {}};
                session.hooks.credentials = [] { return CameraCredentials{"admin", "pw"}; };
                const auto start = Clock::now();
                result = CheckCameraLogin(session);
                ours.runs.push_back(MillisecondsSince(start));
            }
        });

        std::vector<std::string> curl{"curl", "-s", "-u", "admin:pw", "-w", "%{time_total}\\n"};
        curl.insert(curl.end(), s.curlAuth.begin(), s.curlAuth.end());
        for (const auto& group : groups) {
            curl.insert(curl.end(), {"-o", "/dev/null"});
            curl.push_back((s.https ? "https://" : "http://") + s.address +
                           ListPath(CgiDialect::Param, group));
        }
        for (int i = 0; i < repeat; ++i) {
            const auto start = Clock::now();
            const auto run = net.RunInHostCommand(curl);
            curlProcess.runs.push_back(MillisecondsSince(start));
            if (!run.Ok()) {
                std::fprintf(stderr, "bench_camhttp: %s\n", run.Describe().c_str());
                return 1;
            }
            std::istringstream times(run.out);
            double total = 0;
            for (double t = 0; times >> t;)
                total += t * 1000.0;
            curlTransfer.runs.push_back(total);
        }
        char ourText[64];
        char curlText[64];
        char processText[64];
        std::snprintf(ourText, sizeof ourText, "%.2f/%.2f/%.2f", ours.Median(), ours.Min(),
                      ours.Max());
        std::snprintf(curlText, sizeof curlText, "%.2f/%.2f/%.2f", curlTransfer.Median(),
                      curlTransfer.Min(), curlTransfer.Max());
        std::snprintf(processText, sizeof processText, "%.2f/%.2f/%.2f", curlProcess.Median(),
                      curlProcess.Min(), curlProcess.Max());
        std::printf("%-15s %28s %28s %10.2f %28s   (result %d)\n", s.name, ourText, curlText,
                    curlTransfer.Median() > 0 ? ours.Median() / curlTransfer.Median() : 0.0,
                    processText, result);
    }
    return 0;
}
