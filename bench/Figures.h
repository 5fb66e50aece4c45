// What every benchmark program shares: a reporter that keeps each benchmark's CPU time per
// iteration (steadier than wall time on a shared machine) while printing as usual, and the
// closing `figure NAME = VALUE (goal OP TARGET)` lines read at a glance. A benchmark run in
// several repetitions counts with the median of them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pellomir {

class TimeRecorder : public benchmark::ConsoleReporter {
public:
    // Without colours: their escape codes would stand before the first figure line.
    TimeRecorder() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const std::string& name = run.run_name.function_name;
                seconds[name] = Median(cpuRuns_[name], run.GetAdjustedCPUTime());
                realSeconds[name] = Median(realRuns_[name], run.GetAdjustedRealTime());
            }
    }

    // The time of `ours` over the time of `yardstick`, when both ran.
    bool Ratio(const std::string& ours, const std::string& yardstick, double& ratio) const
    {
        const auto a = seconds.find(ours), b = seconds.find(yardstick);
        if (a == seconds.end() || b == seconds.end() || b->second <= 0) return false;
        ratio = a->second / b->second;
        return true;
    }

    // Per iteration, in each benchmark's own time unit.
    std::map<std::string, double> seconds;      // CPU time of the benchmark's thread
    std::map<std::string, double> realSeconds;  // wall time

private:
    // Adds `value` to `values` and returns their median.
    static double Median(std::vector<double>& values, double value)
    {
        values.push_back(value);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> cpuRuns_;
    std::map<std::string, std::vector<double>> realRuns_;
};

inline void PrintFigure(const char* name, double value, const char* goal)
{
    std::fflush(stdout);
    std::printf("figure %s = %.2f (goal %s)\n", name, value, goal);
}

// The figure of ours / yardstick; nothing when either was filtered out.
inline void PrintRatioFigure(const TimeRecorder& recorder, const char* name, const std::string& ours,
                             const std::string& yardstick, const char* goal)
{
    double ratio = 0;
    if (recorder.Ratio(ours, yardstick, ratio)) PrintFigure(name, ratio, goal);
}

}  // namespace pellomir
