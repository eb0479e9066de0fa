// The 256-camera burst: 256 distinct simulated cameras answer one search at the same instant.
// Prints, over a number of searches, how many rows each search listed, its wall time and the
// process's CPU time; then the time to a shown window and the peak memory. Run as root (it builds
// a namespace network):  bench_search_burst [--searches N] [--cameras N]

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "discovery/device_table.h"
#include "tests/bench/bench_figures.h"
#include "tests/e2e/testnet.h"
#include "tests/window/window_test_support.h"
#include "ui_Unit1.h"
#include "window/AppServices.h"

namespace {

// On Linux `ru_maxrss` is the peak resident set in kilobytes, a high-water mark over the whole
// process life, so it never falls after the searches end.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    int searches = 20;
    int cameras = 256;
    // Arguments are read in flag-value pairs; an unknown flag is skipped together with the word
    // after it, and a flag left without a value at the end is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--searches") == 0)
            searches = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cameras") == 0)
            cameras = std::atoi(argv[i + 1]);
    }
    const auto& available = seekmark::testnet::CheckAvailability();
    if (!available.available) {
        std::fprintf(stderr, "needs the namespace network: %s\n", available.reason.c_str());
        return 1;
    }
    // Qt picks its platform plugin when the QApplication is built, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appClock;
    appClock.start();
    QApplication app(argc, argv);
    const qint64 appMs = appClock.elapsed();

    seekmark::testnet::TestNet net;
    const int burst = net.AddCamera(seekmark::testnet::CameraOptions()
                                        .Address("10.77.0.100/16")
                                        .Set("title", "Burst")
                                        .Set("info_version", "5A"));
    // The one simulated camera, started with `--burst`, answers as `cameras` distinct cameras.
    net.StartCamsim(burst, {"--burst", std::to_string(cameras)});

    // From here on this thread works in the host namespace, so the window's searches go out on the
    // test network.
    seekmark::testnet::ScopedNamespace inHost(net.HostNamespace());
    seekmark::test::RecordingServices recorder;
    const seekmark::AppServices real = seekmark::RealServices();
    // Only these three services take their real implementations; every other entry stays as it is
    // with the recorder in scope.
    seekmark::Services().prepareAutoIpAlias = real.prepareAutoIpAlias;
    seekmark::Services().removeAutoIpAlias = real.removeAutoIpAlias;
    seekmark::Services().getLocalAddress = real.getLocalAddress;

    QElapsedTimer windowClock;
    windowClock.start();
    seekmark::TForm1 form;
    // The timer is stopped before the show, so the event pass below cannot start a search of its
    // own.
    form.Timer1().stop();
    form.show();
    QApplication::processEvents();
    // This covers building the window, showing it and one pass of event processing.
    const qint64 windowMs = windowClock.elapsed();
    form.Timer1().stop(); // the benchmark runs its own searches

    std::printf("%-6s %6s %9s %9s\n", "search", "rows", "wall s", "cpu s");
    std::vector<int> rows;
    std::vector<double> walls, cpus;
    for (int s = 0; s < searches; ++s) {
        QElapsedTimer wall;
        const double cpu0 = seekmark::bench::ProcessCpuSeconds();
        wall.start();
        // The search runs to its end inside this call, so the wall time spans the whole search,
        // and the row count is read once it returns.
        form.sbSearchClick();
        walls.push_back(static_cast<double>(wall.elapsed()) / 1000.0);
        cpus.push_back(seekmark::bench::ProcessCpuSeconds() - cpu0);
        rows.push_back(form.Components().lvList->topLevelItemCount());
        std::printf("%-6d %6d %9.3f %9.3f\n", s + 1, rows.back(), walls.back(), cpus.back());
        std::fflush(stdout);
    }
    // The vector is passed by value, so sorting leaves the caller's order alone. With an even
    // count the upper middle is taken: for 20 searches that is index 10, the 11th smallest.
    auto summary = [](const char* name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-10s min %.3f  median %.3f  max %.3f\n", name, v.front(), v[v.size() / 2],
                    v.back());
    };
    std::vector<double> rowsD(rows.begin(), rows.end());
    summary("rows", rowsD);
    summary("wall s", walls);
    summary("cpu s", cpus);
    // Only searches whose row count equals `cameras` exactly are counted.
    std::printf("searches listing all %d: %ld of %d\n", cameras,
                static_cast<long>(std::count(rows.begin(), rows.end(), cameras)), searches);
    std::printf("application start %lld ms, window constructed and shown %lld ms\n",
                static_cast<long long>(appMs), static_cast<long long>(windowMs));
    // For example, a peak of 204800 KiB prints as 200.0 MiB.
    std::printf("peak resident memory after the searches: %.1f MiB\n",
                static_cast<double>(PeakKiB()) / 1024.0);
    return 0;
}
