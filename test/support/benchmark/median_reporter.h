#ifndef TEST_SUPPORT_BENCHMARK_MEDIAN_REPORTER_H_
#define TEST_SUPPORT_BENCHMARK_MEDIAN_REPORTER_H_

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs Google Benchmark with random interleaving, so that the repetitions of the benchmarks being
// compared alternate and share the machine's slow and fast moments. Gives the arguments left after
// Google Benchmark took its own flags, the program name first.
inline std::vector<char*> InitializeInterleavedBenchmarks(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments(argv, argv + argc);
  arguments.insert(arguments.begin() + 1, interleave);
  int argument_count = static_cast<int>(arguments.size());
  benchmark::Initialize(&argument_count, arguments.data());
  arguments.resize(static_cast<size_t>(argument_count));
  return arguments;
}

// Prints as the console reporter does and keeps each benchmark's median, so that ratios of
// benchmarks run in the same process can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { kReal, kCpu };

  explicit MedianReporter(Clock clock) : clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] =
            clock_ == Clock::kReal ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of |numerator| over that of |denominator|; none when either did not run.
  std::optional<double> Ratio(const std::string& numerator, const std::string& denominator) const {
    const auto top = medians_.find(numerator);
    const auto bottom = medians_.find(denominator);
    if (top == medians_.end() || bottom == medians_.end()) return std::nullopt;
    return top->second / bottom->second;
  }

 private:
  Clock clock_;
  std::map<std::string, double> medians_;
};

#endif  // TEST_SUPPORT_BENCHMARK_MEDIAN_REPORTER_H_
