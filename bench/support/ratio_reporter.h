#pragma once
// Console output of Google Benchmark plus the ratio of one benchmark's time to a baseline's,
// both measured in the same run (absolute timings on a shared machine are noisy).

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                m_seconds[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * 1e-9 * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
    }
    double seconds(const std::string& name) const {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }
    // Prints "name / baseline = ratio (target <= target)" and returns whether it is within target.
    bool printRatio(const std::string& name, const std::string& baseline, double target) const {
        double a = seconds(name), b = seconds(baseline);
        double ratio = b > 0 ? a / b : 0;
        std::printf("%s: %.3f s, %s: %.3f s, ratio %.3f (target <= %.2f) %s\n", name.c_str(), a,
                    baseline.c_str(), b, ratio, target, ratio <= target ? "OK" : "ABOVE TARGET");
        return ratio <= target;
    }

  private:
    std::map<std::string, double> m_seconds;
};

} // namespace benchsupport
