// Measures the weights of digest_weights.h: for every digest in the table, the CPU time of one
// iteration of OpenSSL's PBKDF2 (HMAC) and of its PKCS#12 key derivation (one digest of the previous
// output; PBKDF1 runs the same loop), as a ratio to one iteration of PBKDF2 with HMAC-SHA-256. Each
// derivation runs kIterations iterations for one digest output, so that the fixed cost of setting it
// up is negligible; repetitions are interleaved at random and the medians of CPU time compared.
// Prints the measured weights beside the table's, in thousandths of a unit, rounded up; the table holds
// the median of the runs kept in digest_weights.txt.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "digest_weights.h"
#include "median_reporter.h"

namespace {

constexpr int kIterations = 20'000;
constexpr int kRepetitions = 9;
constexpr char kPassword[] = "weights";
constexpr unsigned char kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void Pbkdf2(benchmark::State& state, const EVP_MD* digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    if (PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kIterations, digest,
                          EVP_MD_get_size(digest), out) != 1) {
      state.SkipWithError("PBKDF2 failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

void Pkcs12Kdf(benchmark::State& state, const EVP_MD* digest) {
  unsigned char out[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    if (PKCS12_key_gen_utf8(kPassword, sizeof kPassword - 1, const_cast<unsigned char*>(kSalt), sizeof kSalt,
                            PKCS12_MAC_ID, kIterations, EVP_MD_get_size(digest), out, digest) != 1) {
      state.SkipWithError("PKCS#12 key derivation failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleavedBenchmarks(argc, argv);
  for (const vexolt::DigestWeight& weight : vexolt::DigestWeights()) {
    const EVP_MD* digest = EVP_get_digestbynid(weight.digest_nid);
    if (!digest) {
      std::fprintf(stderr, "this OpenSSL lacks %s\n", OBJ_nid2sn(weight.digest_nid));
      return 1;
    }
    const std::string name = OBJ_nid2sn(weight.digest_nid);
    benchmark::RegisterBenchmark(("pbkdf2/" + name).c_str(), Pbkdf2, digest)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("pkcs12_kdf/" + name).c_str(), Pkcs12Kdf, digest)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  }
  MedianReporter reporter(MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string unit = "pbkdf2/" + std::string(OBJ_nid2sn(NID_sha256));
  std::printf("\nThousandths of one PBKDF2 iteration with HMAC-SHA-256 (median CPU time), measured | in the table\n");
  std::printf("%-12s %14s %14s\n", "digest", "HMAC", "hash");
  for (const vexolt::DigestWeight& weight : vexolt::DigestWeights()) {
    const std::string name = OBJ_nid2sn(weight.digest_nid);
    const std::optional<double> hmac = reporter.Ratio("pbkdf2/" + name, unit);
    const std::optional<double> hash = reporter.Ratio("pkcs12_kdf/" + name, unit);
    if (!hmac || !hash) {
      continue;
    }
    std::printf("%-12s %6.0f | %5lld %6.0f | %5lld\n", name.c_str(), std::ceil(*hmac * vexolt::kWeightScale),
                static_cast<long long>(weight.hmac_iteration), std::ceil(*hash * vexolt::kWeightScale),
                static_cast<long long>(weight.hash_iteration));
  }
  benchmark::Shutdown();
  return 0;
}
