// Figures of the updater's work under Wine, not a test: the CPU time of one check (the feed fetched
// from a server on 127.0.0.1 and verified against the compiled-in keys), and the time, CPU time and
// peak memory of one setup download from it, through the program's own code (HttpClient, VerifyFeed,
// DownloadSetup). update_benchmark.py starts the server, signs the feed and runs this.
//
//   update_benchmark FEED_URL FOLDER [REPETITIONS]
//
// Prints one line per figure: the median of the repetitions.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/feed_verification.h"
#include "http_get.h"
#include "keys/update_keys.h"
#include "setup_download.h"

namespace {

using namespace torquenix::update;

double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double ProcessPeakKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
}

}  // namespace

// CPU times are summed over the repetitions and divided: the system's clock of CPU time is coarse
// (under Wine 10-16 ms a tick). The peak working set is the process's, from its start: run once with
// "checks" and once with "downloads", the difference is what the downloads add.
int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: update_benchmark checks|downloads FEED_URL FOLDER [REPETITIONS]\n");
    return 2;
  }
  const bool downloads = std::wstring(argv[1]) == L"downloads";
  const std::wstring feed_url = argv[2];
  const std::filesystem::path folder = argv[3];
  const int repetitions = argc > 4 ? std::max(1, _wtoi(argv[4])) : 20;
  HttpClient http(L"TORQUENIX-benchmark");
  std::atomic<bool> stopping{false};
  double check_cpu = 0;
  double download_cpu = 0;
  std::vector<double> check_wall, download_wall;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    const double cpu_before = ThreadCpuMs();
    const auto wall_before = std::chrono::steady_clock::now();
    std::string feed;
    HttpLimits limits;
    limits.max_total_bytes = kMaxFeedBytes;
    const HttpResult fetched = http.Get(
        feed_url, 0, limits, [&](std::uint64_t) { feed.clear(); return true; },
        [&](std::span<const std::uint8_t> bytes) {
          feed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          return true;
        });
    const FeedVerdict verdict = VerifyFeed(feed, CompiledInUpdateKeys(), FeedContext{std::time(nullptr), std::nullopt});
    check_cpu += ThreadCpuMs() - cpu_before;
    check_wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_before).count());
    if (fetched.outcome != HttpOutcome::kComplete || verdict.check != FeedCheck::kAccepted) {
      std::fprintf(stderr, "the check failed: %s, %s\n", HttpResultText(fetched).c_str(), FeedCheckName(verdict.check));
      return 1;
    }
    if (!downloads) {
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const double download_cpu_before = ThreadCpuMs();
    const auto download_wall_before = std::chrono::steady_clock::now();
    const SetupDownloadOutcome outcome = DownloadSetup(http, *verdict.manifest, folder, stopping, [](std::uint64_t) {});
    download_cpu += ThreadCpuMs() - download_cpu_before;
    download_wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - download_wall_before).count());
    if (outcome != SetupDownloadOutcome::kReady) {
      std::fprintf(stderr, "the download failed\n");
      return 1;
    }
  }
  std::printf("check (fetch and verify the feed): CPU %.2f ms (mean), wall %.2f ms (median), %d checks\n",
              check_cpu / repetitions, Median(check_wall), repetitions);
  if (downloads) {
    std::printf("setup download: wall %.1f ms (median), CPU %.1f ms (mean), %d downloads\n", Median(download_wall),
                download_cpu / repetitions, repetitions);
  }
  std::printf("%s: peak working set of the process %.0f KiB\n", downloads ? "with downloads" : "checks only",
              ProcessPeakKib());
  return 0;
}
