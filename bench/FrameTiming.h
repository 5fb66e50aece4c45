// The clocks the window and language-server benchmarks read: wall time in milliseconds against a
// 60 Hz frame (what a person sees), the process's CPU time (steady on a shared machine), and the
// median of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace pellomir {

using Clock = std::chrono::steady_clock;

inline constexpr double kFrameMilliseconds = 1000.0 / 60.0;

inline double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace pellomir
