// What the bundles that an attacker can write cost a "getCertificate" request, against the most that
// an honest one may cost: a SHA-256 bundle whose derivations spend the whole request budget of
// 4,000,000 units. Reads the folder that write_hostile_bundles.py fills:
//
//     vexolt_hostile_benchmark FOLDER [PAIRS]
//
// Each bundle is sent through the channel as the application sends it, PAIRS times (3 by default),
// each time beside one request for the reference, in a random order within the pair, so that both
// share the machine's busy and quiet moments. Prints per bundle the reply, the median CPU time, its
// ratio to the reference's median (goal: at most 1.5) and the request's peak memory: before any timing,
// each bundle is sent once from a child process forked from the freshly started session (Linux); the
// child's peak resident set (VmHWM) is shown whole and above its resident set just before the request.
//
// The plugin writes and removes its scratch file in the working directory.

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>
#include <flutter/standard_method_codec.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "certificate_call.h"
#include "plugin_session.h"

namespace {

struct Case {
  std::string name;
  std::string password;
  std::vector<uint8_t> bundle;
  std::vector<double> seconds;
  std::string reply;
};

// The reply's error code, or "opened".
class ReplyCode : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  const std::string& code() const { return code_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue*) override { code_ = "opened"; }
  void ErrorInternal(const std::string& code, const std::string&, const flutter::EncodableValue*) override {
    code_ = code;
  }
  void NotImplementedInternal() override { code_ = "not implemented"; }

 private:
  std::string code_ = "no reply";
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The reply's code; the CPU time of the request is added to |item|.
std::string Request(PluginSession& session, Case& item) {
  const std::vector<uint8_t> call = EncodeCertificateCall("getCertificate", item.bundle, item.password);
  const double start = ProcessCpuSeconds();
  const std::vector<std::vector<uint8_t>> replies = session.Send(call);
  item.seconds.push_back(ProcessCpuSeconds() - start);
  ReplyCode reply;
  if (replies.size() != 1 || !flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(
                                 replies[0].data(), replies[0].size(), &reply)) {
    return "no single reply";
  }
  return reply.code();
}

struct PeakMemory {
  double peak = 0;
  double above = 0;
};

// A "Name: value kB" line of /proc/self/status, in bytes; a negative value when absent.
double StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(name) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) {
      return std::strtod(line.c_str() + prefix.size(), nullptr) * 1024;
    }
  }
  return -1;
}

// The peak memory of one request for |item|, sent from a child process that starts as a copy of this
// one and ends after it; none when that cannot be measured.
std::optional<PeakMemory> MeasurePeak(PluginSession& session, const Case& item) {
  const std::vector<uint8_t> call = EncodeCertificateCall("getCertificate", item.bundle, item.password);
  int channel[2];
  if (pipe(channel) != 0) {
    return std::nullopt;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const double before = StatusBytes("VmRSS");
    session.Send(call);
    const double figures[2] = {StatusBytes("VmHWM"), before};
    const bool written = write(channel[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    _exit(written && figures[0] >= 0 && figures[1] >= 0 ? 0 : 1);
  }
  close(channel[1]);
  double figures[2] = {0, 0};
  const bool read_all = child > 0 && read(channel[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !read_all) {
    return std::nullopt;
  }
  return PeakMemory{figures[0], figures[0] - figures[1]};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<Case> ReadCases(const std::string& folder) {
  std::vector<Case> cases;
  std::ifstream listing(folder + "/bundles.txt");
  std::string line;
  while (std::getline(listing, line)) {
    std::istringstream fields(line);
    Case item;
    if (!(fields >> item.name >> item.password)) {
      continue;
    }
    std::ifstream file(folder + "/" + item.name + ".pfx", std::ios::binary);
    item.bundle.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
      cases.clear();
      break;
    }
    cases.push_back(std::move(item));
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [PAIRS]   (FOLDER from write_hostile_bundles.py)\n", argv[0]);
    return 2;
  }
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<Case> cases = ReadCases(argv[1]);
  if (cases.size() < 2 || pairs < 1) {
    std::fprintf(stderr, "no reference and bundles in %s\n", argv[1]);
    return 1;
  }
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  if (!session) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  Case& reference = cases.front();
  reference.reply = Request(*session, reference);  // the first request also pays OpenSSL's first use
  reference.seconds.clear();
  std::vector<std::optional<PeakMemory>> memory;
  for (const Case& item : cases) {
    memory.push_back(MeasurePeak(*session, item));
  }
  std::mt19937 order(20240616);
  for (int pair = 0; pair < pairs; ++pair) {
    for (std::size_t index = 1; index < cases.size(); ++index) {
      if (order() % 2) {
        cases[index].reply = Request(*session, cases[index]);
        Request(*session, reference);
      } else {
        Request(*session, reference);
        cases[index].reply = Request(*session, cases[index]);
      }
    }
  }

  const double reference_seconds = Median(reference.seconds);
  std::printf("%-44s %-18s %10s %8s %10s %10s\n", "bundle", "reply", "CPU ms", "ratio", "peak MiB", "above MiB");
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& item = cases[index];
    const double seconds = Median(item.seconds);
    std::printf("%-44s %-18s %10.1f %8.3f", item.name.c_str(), item.reply.c_str(), seconds * 1e3,
                seconds / reference_seconds);
    if (memory[index]) {
      std::printf(" %10.1f %10.1f\n", memory[index]->peak / (1024 * 1024), memory[index]->above / (1024 * 1024));
    } else {
      std::printf(" %10s %10s\n", "-", "-");
    }
  }
  return 0;
}
