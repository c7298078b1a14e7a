// Measures the weights of work_weights.h against the unit, one iteration of OpenSSL's PBKDF2 with
// HMAC-SHA-256 (kUnitIterations iterations for one 32-byte output, as in vexolt_derivation_weights):
// - every cipher of the table decrypting kCipherBytes (CBC without padding, or the stream), per KiB;
// - one decryption pass: the heaviest cipher's fetch, key schedule and one block;
// - one step of a constant-time modular exponentiation (BN_mod_exp_mont_consttime, as OpenSSL computes
//   the public value of a DSA or Diffie-Hellman key) modulo 256 and 10,000 bits, from which the
//   per-word² and fixed parts of a step are solved; 2,048 bits is printed beside as a check;
// - one element in one decoding pass: the heavier of 100,000 empty OCTET STRINGs in a SEQUENCE and a
//   name of 20,000 entries (four elements each, with their canonical form).
// Repetitions are interleaved at random and the medians of CPU time compared. Prints each measured
// weight beside the table's, in thousandths of a unit, rounded up; the table holds the median of the
// runs kept in work_weights.txt.

#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "median_reporter.h"
#include "openssl_owners.h"
#include "digest_weights.h"
#include "work_weights.h"

namespace {

constexpr int kUnitIterations = 20'000;
constexpr int kCipherBytes = 256 * 1024;
constexpr int kRepetitions = 9;
constexpr int kEmptyStrings = 100'000;
constexpr int kNameEntries = 20'000;
constexpr int kSmallModulusBits = 256;
constexpr int kCheckModulusBits = 2'048;
constexpr int kLargeModulusBits = 10'000;
constexpr char kPassword[] = "weights";
constexpr unsigned char kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

using vexolt::AnySequencePtr;
using vexolt::BignumContextPtr;
using vexolt::BignumPtr;
using vexolt::CipherContextPtr;
using vexolt::CipherPtr;
using vexolt::X509NamePtr;

void Unit(benchmark::State& state) {
  unsigned char out[32];
  for (auto _ : state) {
    if (PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kUnitIterations, EVP_sha256(),
                          sizeof out, out) != 1) {
      state.SkipWithError("PBKDF2 failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

// Decrypts |bytes| (a whole number of blocks) with |cipher|: a fresh context each time, as OpenSSL's
// PKCS#12 decryption makes one per pass.
void Decrypt(benchmark::State& state, int cipher_nid, int bytes) {
  const CipherPtr cipher(EVP_CIPHER_fetch(nullptr, OBJ_nid2sn(cipher_nid), nullptr));
  if (!cipher) {
    state.SkipWithError("no such cipher");
    return;
  }
  const std::vector<unsigned char> key(static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher.get())), 7);
  const std::vector<unsigned char> iv(EVP_MAX_IV_LENGTH, 9);
  std::vector<unsigned char> in(static_cast<std::size_t>(bytes), 0x5A);
  std::vector<unsigned char> out(in.size() + EVP_MAX_BLOCK_LENGTH);
  for (auto _ : state) {
    const CipherContextPtr context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_DecryptInit_ex2(context.get(), cipher.get(), key.data(), iv.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), out.data(), &length, in.data(), bytes) != 1) {
      state.SkipWithError("decryption failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// A pass that decrypts one block: fetching the cipher by name as PKCS#12 does, then its key schedule.
void DecryptionPass(benchmark::State& state, int cipher_nid) {
  std::vector<unsigned char> key(EVP_MAX_KEY_LENGTH, 7);
  std::vector<unsigned char> iv(EVP_MAX_IV_LENGTH, 9);
  unsigned char in[16] = {};
  unsigned char out[16 + EVP_MAX_BLOCK_LENGTH];
  for (auto _ : state) {
    const CipherPtr cipher(EVP_CIPHER_fetch(nullptr, OBJ_nid2sn(cipher_nid), nullptr));
    const CipherContextPtr context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!cipher || !context ||
        EVP_DecryptInit_ex2(context.get(), cipher.get(), key.data(), iv.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, in, EVP_CIPHER_get_block_size(cipher.get())) != 1) {
      state.SkipWithError("decryption failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

// g^x mod p with x and p of |bits| bits (p odd), as OpenSSL computes a private key's public value.
void Exponentiation(benchmark::State& state, int bits) {
  const BignumPtr p(BN_new());
  const BignumPtr x(BN_secure_new());
  const BignumPtr g(BN_new());
  const BignumPtr y(BN_new());
  const BignumContextPtr context(BN_CTX_new());
  if (!p || !x || !g || !y || !context || BN_rand(p.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD) != 1 ||
      BN_rand(x.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 || BN_set_word(g.get(), 2) != 1) {
    state.SkipWithError("no numbers");
    return;
  }
  BN_set_flags(x.get(), BN_FLG_CONSTTIME);
  for (auto _ : state) {
    if (BN_mod_exp(y.get(), g.get(), x.get(), p.get(), context.get()) != 1) {
      state.SkipWithError("exponentiation failed");
      return;
    }
    benchmark::DoNotOptimize(y.get());
  }
}

std::string Tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t length = content.size();
  if (length < 0x80) {
    out += static_cast<char>(length);
  } else {
    std::string bytes;
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
      bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
    }
    out += static_cast<char>(0x80 | bytes.size());
    out += bytes;
  }
  return out + content;
}

void DecodeEmptyStrings(benchmark::State& state) {
  std::string content;
  for (int index = 0; index < kEmptyStrings; ++index) {
    content += std::string("\x04\x00", 2);
  }
  const std::string der = Tlv(0x30, content);
  for (auto _ : state) {
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    const AnySequencePtr decoded(d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, static_cast<long>(der.size())));
    if (!decoded) {
      state.SkipWithError("no decoding");
      return;
    }
  }
}

void DecodeName(benchmark::State& state) {
  const std::string entry =
      Tlv(0x31, Tlv(0x30, std::string("\x06\x03\x55\x04\x03", 5) + Tlv(0x0C, "Name Entry")));
  std::string content;
  for (int index = 0; index < kNameEntries; ++index) {
    content += entry;
  }
  const std::string der = Tlv(0x30, content);
  for (auto _ : state) {
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    const X509NamePtr decoded(d2i_X509_NAME(nullptr, &cursor, static_cast<long>(der.size())));
    if (!decoded) {
      state.SkipWithError("no decoding");
      return;
    }
  }
}

template <typename... Arguments>
void Register(const std::string& name, void (*function)(benchmark::State&, Arguments...), Arguments... arguments) {
  benchmark::RegisterBenchmark(name.c_str(), function, arguments...)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.05)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleavedBenchmarks(argc, argv);
  const vexolt::ProviderPtr standard(OSSL_PROVIDER_load(nullptr, "default"));
  const vexolt::ProviderPtr legacy(OSSL_PROVIDER_load(nullptr, "legacy"));
  if (!standard || !legacy) {
    std::fprintf(stderr, "the default and legacy providers did not load\n");
    return 1;
  }
  Register("unit", Unit);
  for (const vexolt::CipherWeight& weight : vexolt::CipherWeights()) {
    Register<int, int>(std::string("cipher/") + OBJ_nid2sn(weight.cipher_nid), Decrypt, weight.cipher_nid,
                       kCipherBytes);
  }
  Register<int>("pass/DES-EDE3-CBC", DecryptionPass, NID_des_ede3_cbc);
  for (const int bits : {kSmallModulusBits, kCheckModulusBits, kLargeModulusBits}) {
    Register<int>("exponentiation/" + std::to_string(bits), Exponentiation, bits);
  }
  Register("elements/empty-strings", DecodeEmptyStrings);
  Register("elements/name-entries", DecodeName);

  MedianReporter reporter(MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Thousandths of a unit for the work of one benchmark iteration.
  const auto weight = [&](const std::string& name) -> std::optional<double> {
    const std::optional<double> ratio = reporter.Ratio(name, "unit");
    return ratio ? std::optional<double>(*ratio * kUnitIterations * vexolt::kWeightScale) : std::nullopt;
  };
  std::printf("\nThousandths of one PBKDF2 iteration with HMAC-SHA-256 (median CPU time), measured | in the table\n");
  std::printf("%-22s %10s\n", "cipher", "per KiB");
  for (const vexolt::CipherWeight& table : vexolt::CipherWeights()) {
    const std::string name = OBJ_nid2sn(table.cipher_nid);
    if (const std::optional<double> measured = weight("cipher/" + name)) {
      std::printf("%-22s %10.0f | %lld\n", name.c_str(), std::ceil(*measured / (kCipherBytes / 1024.0)),
                  static_cast<long long>(table.per_kib));
    }
  }
  if (const std::optional<double> pass = weight("pass/DES-EDE3-CBC")) {
    std::printf("%-22s %10.0f | %lld\n", "decryption pass", std::ceil(*pass),
                static_cast<long long>(vexolt::kDecryptionPass));
  }
  const std::optional<double> small = weight("exponentiation/" + std::to_string(kSmallModulusBits));
  const std::optional<double> check = weight("exponentiation/" + std::to_string(kCheckModulusBits));
  const std::optional<double> large = weight("exponentiation/" + std::to_string(kLargeModulusBits));
  if (small && check && large) {
    const auto words = [](int bits) { return std::ceil(bits / 64.0); };
    const double small_step = *small / kSmallModulusBits;
    const double large_step = *large / kLargeModulusBits;
    const double per_word_squared = (large_step - small_step) /
                                    (words(kLargeModulusBits) * words(kLargeModulusBits) -
                                     words(kSmallModulusBits) * words(kSmallModulusBits));
    const double fixed = small_step - per_word_squared * words(kSmallModulusBits) * words(kSmallModulusBits);
    std::printf("%-22s %10.1f | %lld\n", "step per word squared", per_word_squared,
                static_cast<long long>(vexolt::kExponentBitPerWordSquared));
    std::printf("%-22s %10.0f | %lld\n", "step", std::ceil(fixed), static_cast<long long>(vexolt::kExponentBit));
    const double table_check = static_cast<double>(vexolt::kExponentBitPerWordSquared) * words(kCheckModulusBits) *
                                   words(kCheckModulusBits) +
                               static_cast<double>(vexolt::kExponentBit);
    std::printf("%-22s %10.0f | %.0f  (2,048-bit step: measured | by the table)\n", "check", *check / kCheckModulusBits,
                table_check);
  }
  const std::optional<double> strings = weight("elements/empty-strings");
  const std::optional<double> names = weight("elements/name-entries");
  if (strings && names) {
    std::printf("%-22s %10.0f %10.0f | %lld  (empty strings, name entries)\n", "element pass",
                std::ceil(*strings / (kEmptyStrings + 1)), std::ceil(*names / (4.0 * kNameEntries + 1)),
                static_cast<long long>(vexolt::kElementPass));
  }
  benchmark::Shutdown();
  return 0;
}
