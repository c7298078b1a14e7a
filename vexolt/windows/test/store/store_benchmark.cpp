// store_benchmark: what the store methods cost, in CPU time of this process, asked the way the
// application asks (an engine with the plugin registered, standard-codec calls on "vexolt"):
// "listCertificates" over the store as it is, and one SHA256withRSA "signWithCertificate" against the
// same provider's signing called directly (the key's container opened, hashed, signed, given back).
// Runs are interleaved, so that all three share the machine's slow and fast moments; each sample is a
// batch of calls long enough for the process clock, and the figures are medians per call.
//
//     store_benchmark THUMBPRINT CONTAINER [ROUNDS]
//
// THUMBPRINT names the certificate to sign with, CONTAINER its key's container in the enhanced RSA and
// AES provider. Not a test: it prints figures (store_benchmark.py prepares a store and runs it).

#include <windows.h>
#include <wincrypt.h>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <flutter/standard_method_codec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json_reply.h"
#include "plugin_session.h"
#include "store_calls.h"

namespace {

// A sample is about this much wall time: the process clock that Wine reads ticks in 10 ms steps.
constexpr double kSampleSeconds = 1.0;
constexpr int kDefaultRounds = 15;

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& time) {
    return static_cast<double>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
}

double WallSeconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Measured {
  const char* name;
  std::function<bool()> call;
  int batch = 1;
  std::vector<double> cpu_per_call;
  std::vector<double> wall_per_call;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Whether the plugin answered |message| with a success.
bool Succeeds(PluginSession& session, const std::vector<uint8_t>& message) {
  const std::vector<std::vector<uint8_t>> replies = session.Send(message);
  JsonReply answer;
  return replies.size() == 1 &&
         flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(replies[0].data(),
                                                                                       replies[0].size(), &answer) &&
         answer.kind() == ReplyKind::kResult;
}

// The same provider's SHA-256 signature called directly.
bool SignDirectly(const std::wstring& container, const std::vector<uint8_t>& data) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, 0)) return false;
  const UniqueCryptProvider owned_provider(provider);
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) return false;
  const UniqueCryptHash owned_hash(hash);
  if (!CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0)) return false;
  DWORD size = 0;
  if (!CryptSignHashW(hash, AT_KEYEXCHANGE, nullptr, 0, nullptr, &size)) return false;
  std::vector<BYTE> signature(size);
  return CryptSignHashW(hash, AT_KEYEXCHANGE, nullptr, 0, signature.data(), &size) != FALSE;
}

bool RunBatch(Measured& measured) {
  const double cpu_start = ProcessCpuSeconds();
  const double wall_start = WallSeconds();
  for (int call = 0; call < measured.batch; ++call) {
    if (!measured.call()) return false;
  }
  measured.cpu_per_call.push_back((ProcessCpuSeconds() - cpu_start) / measured.batch);
  measured.wall_per_call.push_back((WallSeconds() - wall_start) / measured.batch);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: store_benchmark THUMBPRINT CONTAINER [ROUNDS]\n");
    return 1;
  }
  const std::string thumbprint = argv[1];
  const std::wstring container = Utf16FromUtf8(argv[2]).value_or(L"");
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultRounds;
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  if (!session) {
    std::fprintf(stderr, "store_benchmark: the engine did not start\n");
    return 1;
  }
  const std::vector<uint8_t> data(1024, 0x5A);
  const std::vector<uint8_t> list = EncodeListCertificatesCall();
  const std::vector<uint8_t> sign = EncodeSignWithCertificateCall(thumbprint, "SHA256withRSA", data);
  std::vector<Measured> measured = {
      {"listCertificates", [&] { return Succeeds(*session, list); }, 1, {}, {}},
      {"signWithCertificate SHA256withRSA", [&] { return Succeeds(*session, sign); }, 1, {}, {}},
      {"the provider's signature called directly", [&] { return SignDirectly(container, data); }, 1, {}, {}},
  };
  // Batches as long as kSampleSeconds, from the calls that fit in a tenth of a second after one that
  // warms the path up (the first loads the provider and reads the store).
  for (Measured& entry : measured) {
    bool succeeded = entry.call();
    int calls = 0;
    const double start = WallSeconds();
    while (succeeded && WallSeconds() - start < kSampleSeconds / 10) {
      succeeded = entry.call();
      ++calls;
    }
    if (!succeeded) {
      std::fprintf(stderr, "store_benchmark: %s failed\n", entry.name);
      return 1;
    }
    entry.batch = std::max(1, static_cast<int>(kSampleSeconds * calls / (WallSeconds() - start)));
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < measured.size(); ++turn) {
      Measured& entry = measured[(turn + static_cast<std::size_t>(round)) % measured.size()];
      if (!RunBatch(entry)) {
        std::fprintf(stderr, "store_benchmark: %s failed\n", entry.name);
        return 1;
      }
    }
  }
  std::printf("medians per call over %d interleaved rounds\n%-44s %14s %14s %8s\n", rounds, "call", "CPU (ms)",
              "wall (ms)", "batch");
  for (const Measured& entry : measured) {
    std::printf("%-44s %14.3f %14.3f %8d\n", entry.name, 1e3 * Median(entry.cpu_per_call),
                1e3 * Median(entry.wall_per_call), entry.batch);
  }
  std::printf("ratio of CPU medians, signWithCertificate / direct signature: %.3f\n",
              Median(measured[1].cpu_per_call) / Median(measured[2].cpu_per_call));
  std::printf("ratio of wall medians, signWithCertificate / direct signature: %.3f\n",
              Median(measured[1].wall_per_call) / Median(measured[2].wall_per_call));
  return 0;
}
