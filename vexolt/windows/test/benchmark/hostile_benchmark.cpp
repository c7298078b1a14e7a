// What the bundles that an attacker can write cost a "getCertificate" request, against the most that
// an honest one may cost: a SHA-256 bundle whose derivations spend the request budget of 4,000,000
// units. Reads the folder that write_hostile_bundles.py fills, and optionally folders of the
// differential fuzzer's inputs (its corpus: the first byte chooses the password "fuzz", "" or
// "control"):
//
//     vexolt_hostile_benchmark FOLDER [PAIRS [CORPUS...]]
//
// Each bundle is sent through the channel as the application sends it, PAIRS times (3 by default),
// each time beside one request for the reference, in a random order within the pair, so that both
// share the machine's busy and quiet moments. Prints per bundle the reply, the median CPU time, its
// ratio to the reference's median (goal: at most 1.5) and the request's peak memory: before any timing,
// each bundle is sent once from a child process forked from the freshly started session (Linux); the
// child's peak resident set (VmHWM) is shown whole and above its resident set just before the request.
//
// Then the price against the cost: every bundle (and every corpus input) is also opened in this process
// by the bounded reader alone, which gives the units the request is charged. A request may cost at most
// kPriceFactor times its units at the reference's CPU per unit, plus kFixedShare of the reference's CPU
// (what every request costs whatever it is charged: the scratch file, the reply's texts); an input past
// that is named, and the program ends with status 3. Corpus inputs are measured once each, and those
// past the bound three more times interleaved with the reference; their median decides.
//
// The plugin writes and removes its scratch file in the working directory.

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>
#include <flutter/standard_method_codec.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <variant>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_pkcs12.h"
#include "certificate_call.h"
#include "openssl_owners.h"
#include "pkcs12_decoding.h"
#include "pkcs12_limits.h"
#include "plugin_session.h"

namespace {

constexpr double kPriceFactor = 1.5;
constexpr double kFixedShare = 0.1;

struct Case {
  std::string name;
  std::string password;
  std::vector<uint8_t> bundle;
  std::vector<double> seconds;
  std::string reply;
  std::int64_t units = 0;
};

// The units that the bounded reader charges for |item|, as the plugin opens it (the password is
// checked first by the plugin, so a refused one costs nothing).
std::int64_t ChargedUnits(const Case& item) {
  if (vexolt::PasswordTooLong(item.password)) {
    return 0;
  }
  vexolt::RequestBudget budget;
  std::variant<vexolt::Pkcs12Ptr, vexolt::Pkcs12Failure> decoded =
      vexolt::DecodePkcs12(std::span<const std::uint8_t>(item.bundle), budget);
  if (auto* bundle = std::get_if<vexolt::Pkcs12Ptr>(&decoded)) {
    vexolt::OpenPkcs12(bundle->get(), item.password.c_str(), budget);
  }
  return budget.work.spent();
}

// The password of a listing line: "repeat:N" is N letters p, "hex:..." the bytes written in hexadecimal.
std::string Password(const std::string& field) {
  const std::string repeat = "repeat:";
  const std::string hex = "hex:";
  if (field.rfind(repeat, 0) == 0) {
    return std::string(std::strtoul(field.c_str() + repeat.size(), nullptr, 10), 'p');
  }
  if (field.rfind(hex, 0) == 0) {
    std::string bytes;
    for (std::size_t at = hex.size(); at + 1 < field.size(); at += 2) {
      bytes += static_cast<char>(std::stoi(field.substr(at, 2), nullptr, 16));
    }
    return bytes;
  }
  return field;
}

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
    std::string password;
    if (!(fields >> item.name >> password)) {
      continue;
    }
    item.password = Password(password);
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

// The differential fuzzer's inputs in |folder|: the first byte chooses the password.
std::vector<Case> ReadCorpus(const std::string& folder) {
  static const char* const kPasswords[] = {"fuzz", "", "control"};
  std::vector<Case> cases;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      continue;
    }
    Case item;
    item.name = entry.path().filename().string();
    item.password = kPasswords[bytes[0] % 3];
    item.bundle.assign(bytes.begin() + 1, bytes.end());
    cases.push_back(std::move(item));
  }
  return cases;
}

// The most CPU that a request charged |units| may take.
double AllowedSeconds(std::int64_t units, double reference_seconds, std::int64_t reference_units) {
  const double per_unit = reference_seconds / static_cast<double>(reference_units > 0 ? reference_units : 1);
  return kPriceFactor * per_unit * static_cast<double>(units) + kFixedShare * reference_seconds;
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
  std::vector<Case> corpus;
  for (int argument = 3; argument < argc; ++argument) {
    std::vector<Case> more = ReadCorpus(argv[argument]);
    std::move(more.begin(), more.end(), std::back_inserter(corpus));
  }
  // The bounded reader in this process needs the providers that the plugin loads in its own.
  const vexolt::ProviderPtr standard(OSSL_PROVIDER_load(nullptr, "default"));
  const vexolt::ProviderPtr legacy(OSSL_PROVIDER_load(nullptr, "legacy"));
  if (!standard || !legacy) {
    std::fprintf(stderr, "the default and legacy providers did not load\n");
    return 1;
  }
  for (Case& item : cases) {
    item.units = ChargedUnits(item);
  }
  for (Case& item : corpus) {
    item.units = ChargedUnits(item);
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
  std::vector<std::string> past_price;
  const auto check_price = [&](const Case& item, double seconds) {
    const bool within = seconds <= AllowedSeconds(item.units, reference_seconds, reference.units);
    if (!within) {
      past_price.push_back(item.name);
    }
    return within;
  };
  std::printf("%-58s %-18s %10s %8s %10s %10s %10s %6s\n", "bundle", "reply", "CPU ms", "ratio", "peak MiB",
              "above MiB", "units", "price");
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& item = cases[index];
    const double seconds = Median(item.seconds);
    std::printf("%-58s %-18s %10.1f %8.3f", item.name.c_str(), item.reply.c_str(), seconds * 1e3,
                seconds / reference_seconds);
    if (memory[index]) {
      std::printf(" %10.1f %10.1f", memory[index]->peak / (1024 * 1024), memory[index]->above / (1024 * 1024));
    } else {
      std::printf(" %10s %10s", "-", "-");
    }
    std::printf(" %10lld %6s\n", static_cast<long long>(item.units), check_price(item, seconds) ? "ok" : "PAST");
  }

  // The corpus: once each, then the suspects again beside the reference.
  int suspects = 0;
  for (Case& item : corpus) {
    Request(*session, item);
    if (item.seconds.back() <= AllowedSeconds(item.units, reference_seconds, reference.units)) {
      continue;
    }
    ++suspects;
    for (int pair = 0; pair < 3; ++pair) {
      Request(*session, reference);
      Request(*session, item);
    }
    item.seconds.erase(item.seconds.begin());
    const double seconds = Median(item.seconds);
    if (!check_price(item, seconds)) {
      std::printf("corpus input past its price: %s (%.1f ms for %lld units)\n", item.name.c_str(), seconds * 1e3,
                  static_cast<long long>(item.units));
    }
  }
  if (!corpus.empty()) {
    std::printf("corpus: %zu inputs, %d measured again\n", corpus.size(), suspects);
  }
  std::printf("price: at most %.1f x the reference's %.3f us per unit, plus %.0f%% of its CPU\n", kPriceFactor,
              reference_seconds * 1e6 / static_cast<double>(reference.units > 0 ? reference.units : 1),
              kFixedShare * 100);
  if (!past_price.empty()) {
    std::printf("past their price:");
    for (const std::string& name : past_price) {
      std::printf(" %s", name.c_str());
    }
    std::printf("\n");
    return 3;
  }
  return 0;
}
