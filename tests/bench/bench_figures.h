#pragma once
// What the benchmarks share: timing, CPU time and the printing of repeated measurements.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace seekmark::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system CPU time of this process so far.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Repeated measurements of one quantity.
struct Figures {
    std::vector<double> runs;
    double Median() const {
        auto sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double Min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double Max() const { return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end()); }
    void Print(const char* label, const char* unit) const {
        std::printf("  %-46s median %8.1f %s  min %8.1f  max %8.1f  (n=%zu)\n", label, Median(),
                    unit, Min(), Max(), runs.size());
    }
};

} // namespace seekmark::bench
