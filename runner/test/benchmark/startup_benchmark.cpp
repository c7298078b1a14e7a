// Start-up time of TORQUENIX.exe under Wine against the floor, a minimal Win32 program that only creates
// and shows a window: from just before the process is created to its top-level window being shown (for
// TORQUENIX.exe that is at the engine's first frame). Not a test: it reports figures, the ratio of the
// medians last.
//
// The timing happens on the Windows side, in stopwatch.exe, which runs under Wine for the whole run
// and starts one program per line it reads; each iteration here asks it for one start and takes the
// time it reports. The two programs are measured in repetitions interleaved at random, so that a busy
// spell on the machine does not fall on one side only.
//
// With a LAUNCHER_EXE (the launcher at the top of an install folder whose current build's program is
// TORQUENIX_EXE) and a MINIMAL_LAUNCHER_EXE (a program that only starts another and ends, the floor any
// launcher has), it also times the start through the launcher, as the shortcuts start it, and through
// the minimal launcher, interleaved with the others, with the ratios of their medians.
//
// Usage, inside scripts/wine-session.sh (which provides the Wine prefix and a display):
//   startup_benchmark [benchmark flags] STOPWATCH_EXE TORQUENIX_EXE MINIMAL_WINDOW_EXE [LAUNCHER_EXE MINIMAL_LAUNCHER_EXE]

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "median_reporter.h"

extern char** environ;

namespace {

constexpr int kStartsPerRepetition = 5;
constexpr int kRepetitions = 9;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The quoted path of |file| as a Windows program under Wine sees it (the Unix root is drive Z:).
std::string WindowsCommandLine(const std::string& file) {
  std::string path = "Z:" + std::filesystem::canonical(file).string();
  for (char& character : path) {
    character = character == '/' ? '\\' : character;
  }
  return "\"" + path + "\"";
}

// stopwatch.exe running under Wine, with its standard input and output connected to this process.
class Stopwatch {
 public:
  explicit Stopwatch(const std::string& stopwatch_exe) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string program = "wine";
    std::vector<char*> arguments = {const_cast<char*>(program.c_str()), const_cast<char*>(stopwatch_exe.c_str()),
                                    nullptr};
    const bool spawned = posix_spawnp(&child_, "wine", &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    commands_.reset(fdopen(to_child[1], "w"));
    replies_.reset(fdopen(from_child[0], "r"));
    if (!spawned) {
      child_ = 0;
    }
  }

  // Standard input at its end ends the stopwatch.
  ~Stopwatch() {
    commands_.reset();
    if (child_ != 0) {
      waitpid(child_, nullptr, 0);
    }
  }

  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

  // Seconds from the start of |command_line| to its window being shown; nothing when that failed.
  std::optional<double> TimeStart(const std::string& command_line) {
    if (child_ == 0 || !commands_ || !replies_) {
      return std::nullopt;
    }
    std::fprintf(commands_.get(), "%s\n", command_line.c_str());
    std::fflush(commands_.get());
    char reply[256];
    if (std::fgets(reply, sizeof(reply), replies_.get()) == nullptr) {
      return std::nullopt;
    }
    char* end = nullptr;
    const double microseconds = std::strtod(reply, &end);
    if (end == reply) {
      std::fprintf(stderr, "stopwatch: %s", reply);
      return std::nullopt;
    }
    return microseconds / 1e6;
  }

 private:
  pid_t child_ = 0;
  UniqueFile commands_;
  UniqueFile replies_;
};

void StartUp(benchmark::State& state, Stopwatch* stopwatch, const std::string* command_line) {
  for (auto _ : state) {
    const std::optional<double> seconds = stopwatch->TimeStart(*command_line);
    if (!seconds) {
      state.SkipWithError("the start was not timed");
      return;
    }
    state.SetIterationTime(*seconds);
  }
}


}  // namespace

int main(int argc, char** argv) {
  const std::vector<char*> arguments = InitializeInterleavedBenchmarks(argc, argv);
  if (arguments.size() != 4 && arguments.size() != 6) {
    std::fprintf(stderr,
                 "usage: %s [benchmark flags] STOPWATCH_EXE TORQUENIX_EXE MINIMAL_WINDOW_EXE [LAUNCHER_EXE "
                 "MINIMAL_LAUNCHER_EXE]\n",
                 argv[0]);
    return 2;
  }
  Stopwatch stopwatch(arguments[1]);
  const std::string torquenix = WindowsCommandLine(arguments[2]);
  const std::string minimal_window = WindowsCommandLine(arguments[3]);
  std::vector<std::pair<const char*, const std::string*>> starts = {{"start_up/TORQUENIX", &torquenix},
                                                                     {"start_up/minimal_window", &minimal_window}};
  const bool launchers = arguments.size() == 6;
  const std::string launcher = launchers ? WindowsCommandLine(arguments[4]) : "";
  const std::string minimal_launcher = launchers ? WindowsCommandLine(arguments[5]) + " " + torquenix : "";
  if (launchers) {
    starts.push_back({"start_up/launcher", &launcher});
    starts.push_back({"start_up/minimal_launcher", &minimal_launcher});
  }
  for (const auto& [name, command_line] : starts) {
    benchmark::RegisterBenchmark(name, StartUp, &stopwatch, command_line)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kStartsPerRepetition)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  }
  MedianReporter reporter(MedianReporter::Clock::kReal);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const std::optional<double> ratio = reporter.Ratio("start_up/TORQUENIX", "start_up/minimal_window")) {
    std::printf("start_up/TORQUENIX / start_up/minimal_window (median start-up time) = %.3f\n", *ratio);
  }
  if (const std::optional<double> ratio = reporter.Ratio("start_up/launcher", "start_up/TORQUENIX")) {
    std::printf("start_up/launcher / start_up/TORQUENIX (median start-up time) = %.3f\n", *ratio);
  }
  if (const std::optional<double> ratio = reporter.Ratio("start_up/launcher", "start_up/minimal_launcher")) {
    std::printf("start_up/launcher / start_up/minimal_launcher (median start-up time) = %.3f\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
