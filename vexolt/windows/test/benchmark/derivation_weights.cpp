// Measures the weights of digest_weights.h: for every digest in the table, the CPU time of one
// iteration of OpenSSL's PBKDF2 (HMAC) and of its PKCS#12 key derivation (one digest of the previous
// output; PBKDF1 runs the same loop), as a ratio to one iteration of PBKDF2 with HMAC-SHA-256. Each
// derivation runs kIterations iterations for one digest output, so that the fixed cost of setting it
// up is negligible; repetitions are interleaved at random and the medians of CPU time compared.
// The PKCS#12 key derivation also hashes the password, converted to UTF-16, and the salt, each repeated
// over whole blocks of the digest, once per run: the weight of one such block is measured with one
// iteration as the difference between the longest password that the plugin takes whose characters
// need the most UTF-16 (1,024 characters outside the BMP: 4,098 bytes with its terminating NUL) and a
// short one, per block of difference; it holds the conversion of each character too.
// Prints the measured weights beside the table's, in thousandths of a unit, rounded up; the table holds
// the median of the runs kept in digest_weights.txt.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "digest_weights.h"
#include "median_reporter.h"
#include "pkcs12_limits.h"

namespace {

constexpr int kIterations = 20'000;
constexpr int kRepetitions = 9;
constexpr char kPassword[] = "weights";
constexpr unsigned char kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The longest password that the plugin takes, of the characters that need the most UTF-16: U+1F600
// (four bytes in UTF-8, a surrogate pair in UTF-16).
std::string LongestPassword() {
  std::string password;
  for (std::size_t index = 0; index < vexolt::kMaxPasswordCharacters; ++index) {
    password += "\xF0\x9F\x98\x80";
  }
  return password;
}

// Blocks of |digest| that the PKCS#12 key derivation hashes for |password| (UTF-16 with a terminating
// NUL, here two bytes per ASCII character and four per character outside the BMP) and kSalt.
std::int64_t HashedBlocks(const EVP_MD* digest, std::int64_t password_bytes) {
  const std::int64_t block = EVP_MD_get_block_size(digest);
  const auto whole = [block](std::int64_t bytes) { return (bytes + block - 1) / block; };
  return whole(password_bytes) + whole(sizeof kSalt);
}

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

void Pkcs12Kdf(benchmark::State& state, const EVP_MD* digest, const std::string* password, int iterations) {
  unsigned char out[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    if (PKCS12_key_gen_utf8(password->c_str(), static_cast<int>(password->size()), const_cast<unsigned char*>(kSalt),
                            sizeof kSalt, PKCS12_MAC_ID, iterations, EVP_MD_get_size(digest), out, digest) != 1) {
      state.SkipWithError("PKCS#12 key derivation failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleavedBenchmarks(argc, argv);
  static const std::string short_password = kPassword;
  static const std::string longest_password = LongestPassword();
  const std::int64_t short_bytes = 2 * static_cast<std::int64_t>(short_password.size()) + 2;
  const std::int64_t longest_bytes = 4 * static_cast<std::int64_t>(vexolt::kMaxPasswordCharacters) + 2;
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
    benchmark::RegisterBenchmark(("pkcs12_kdf/" + name).c_str(), Pkcs12Kdf, digest, &short_password, kIterations)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    for (const auto& [label, password] : {std::pair{"short", &short_password}, std::pair{"longest", &longest_password}}) {
      benchmark::RegisterBenchmark(("pkcs12_kdf_once_" + std::string(label) + "/" + name).c_str(), Pkcs12Kdf, digest,
                                   password, 1)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.05)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
    }
  }
  MedianReporter reporter(MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string unit = "pbkdf2/" + std::string(OBJ_nid2sn(NID_sha256));
  std::printf("\nThousandths of one PBKDF2 iteration with HMAC-SHA-256 (median CPU time), measured | in the table\n");
  std::printf("%-12s %14s %14s %14s\n", "digest", "HMAC", "hash", "block");
  for (const vexolt::DigestWeight& weight : vexolt::DigestWeights()) {
    const std::string name = OBJ_nid2sn(weight.digest_nid);
    const std::optional<double> hmac = reporter.Ratio("pbkdf2/" + name, unit);
    const std::optional<double> hash = reporter.Ratio("pkcs12_kdf/" + name, unit);
    const std::optional<double> longest = reporter.Ratio("pkcs12_kdf_once_longest/" + name, unit);
    const std::optional<double> once = reporter.Ratio("pkcs12_kdf_once_short/" + name, unit);
    if (!hmac || !hash || !longest || !once) {
      continue;
    }
    // The ratios are per derivation: kIterations iterations, or one with the password's blocks.
    const EVP_MD* digest = EVP_get_digestbynid(weight.digest_nid);
    const double blocks =
        static_cast<double>(HashedBlocks(digest, longest_bytes) - HashedBlocks(digest, short_bytes));
    std::printf("%-12s %6.0f | %5lld %6.0f | %5lld %6.0f | %5lld\n", name.c_str(),
                std::ceil(*hmac * vexolt::kWeightScale), static_cast<long long>(weight.hmac_iteration),
                std::ceil(*hash * vexolt::kWeightScale), static_cast<long long>(weight.hash_iteration),
                std::ceil((*longest - *once) * vexolt::kWeightScale * kIterations / blocks),
                static_cast<long long>(weight.pkcs12_block));
  }
  benchmark::Shutdown();
  return 0;
}
