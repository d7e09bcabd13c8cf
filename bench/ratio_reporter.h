#pragma once

// The machines that run the benchmarks are shared and noisy, so a result is only ever printed as a ratio
// against a reference measured in the same run. This reporter keeps each benchmark's mean real time per
// iteration (of its median repetition when it is repeated) beside the usual console table.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A repeated benchmark is represented by its median repetition, reported after the repetitions.
      const bool kept = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (kept && run.iterations > 0) {
        times_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }

  // Mean time of one benchmark divided by another's; nullopt when either did not run.
  std::optional<double> time_ratio(const std::string& numerator, const std::string& denominator) const {
    const auto top = times_.find(numerator);
    const auto bottom = times_.find(denominator);
    if (top == times_.end() || bottom == times_.end() || bottom->second <= 0) return std::nullopt;
    return top->second / bottom->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace quorvane::bench
