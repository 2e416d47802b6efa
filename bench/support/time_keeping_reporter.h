// A console reporter that also keeps each run's seconds per iteration (CPU time of the
// benchmark's thread, and real time), so a benchmark can print how two of its runs compare
// after the table. With --benchmark_repetitions the medians are kept, else the single runs.
// Header-only.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace wombench {

class TimeKeepingReporter : public benchmark::ConsoleReporter {
  public:
    // Prints the runs as the console reporter does and keeps each one's seconds per iteration,
    // by name: a single run's, or with repetitions the median's, which wins over the
    // repetitions of that name. Runs that failed or made no iteration, and other aggregates,
    // are left out.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            const bool single = run.run_type == Run::RT_Iteration;
            if (!single && run.aggregate_name != "median") {
                continue;
            }
            // A repeated run's own repetitions all carry the same name; the median wins.
            const std::string& args = run.run_name.args;
            Seconds& kept = seconds_[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            if (single && kept.from_median) {
                continue;
            }
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            kept.cpu = run.GetAdjustedCPUTime() / unit;
            kept.real = run.GetAdjustedRealTime() / unit;
            kept.from_median = !single;
        }
    }

    // Seconds per iteration of the benchmark function called name, followed by "/" and its
    // arguments when it has any ("BM_Feed/4096"); 0 when it did not run.
    double cpu_seconds(const std::string& name) const { return find(name).cpu; }
    double real_seconds(const std::string& name) const { return find(name).real; }

  private:
    struct Seconds {
        double cpu = 0;
        double real = 0;
        bool from_median = false;
    };
    const Seconds& find(const std::string& name) const {
        static const Seconds kNone;
        auto found = seconds_.find(name);
        return found == seconds_.end() ? kNone : found->second;
    }
    std::map<std::string, Seconds> seconds_;
};

}  // namespace wombench
