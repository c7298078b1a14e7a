// What one feed verification costs: VerifyFeed on a signed feed of the size `make package` writes (its
// size bound, its parse, one Ed25519 verification, every check), against the floor that no
// implementation avoids, one Ed25519 verification of the same signed bytes. And VerifyFeed on a feed of
// 64 KiB, the most it reads. Nine repetitions each, interleaved at random; the ratios of the median CPU
// times are printed at the end. Later command-line flags override these defaults.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <torquenix/shared_names.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dsse.h"
#include "core/feed_verification.h"
#include "median_reporter.h"
#include "openssl_owners.h"

namespace update = torquenix::update;

namespace {

constexpr int kRepetitions = 9;
constexpr std::int64_t kNow = 1797336000;  // 2026-12-15T12:00:00Z

std::string Base64(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

struct SignedFeed {
  update::TrustedKey key;
  std::string feed;
  std::string signed_bytes;
  std::vector<std::uint8_t> signature;
};

// A feed as publish_update.py writes it, signed with a key made here; |padding| bytes of a field the
// reader ignores make it larger.
SignedFeed MakeFeed(const vexolt::EvpPkeyPtr& key, std::size_t padding) {
  SignedFeed result;
  std::size_t length = result.key.key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), result.key.key.data(), &length) != 1) {
    throw std::runtime_error("no public key");
  }
  result.key.keyid = update::KeyIdOf(result.key.key);
  const std::string manifest =
      R"({"product":"TORQUENIX","platform":"windows-x64","sequence":1797336000,"issued":"2026-12-15T11:00:00Z",)"
      R"("expires":"2027-01-14T11:00:00Z","version":"19.1.2","build":"19.1.2.410","critical":false,)"
      R"("notesUrl":"https://torquenix.example/notas/19.1.2","padding":")" +
      std::string(padding, 'x') +
      R"(","setup":{"url":"https://updates.torquenix.example/windows-x64/TORQUENIX-19.1.2.410-setup.exe",)"
      R"("size":3145728,"sha256":"5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef"}})";
  result.signed_bytes = update::PreAuthenticationEncoding(kUpdatePayloadType, manifest);
  const vexolt::DigestContextPtr context(EVP_MD_CTX_new());
  std::size_t signature_length = 64;
  result.signature.resize(signature_length);
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), result.signature.data(), &signature_length,
                     reinterpret_cast<const unsigned char*>(result.signed_bytes.data()),
                     result.signed_bytes.size()) != 1) {
    throw std::runtime_error("cannot sign");
  }
  result.feed = R"({"payloadType": ")" + std::string(kUpdatePayloadType) + R"(", "payload": ")" + Base64(manifest) +
                R"(", "signatures": [{"keyid": ")" + result.key.keyid + R"(", "sig": ")" +
                Base64(std::string(result.signature.begin(), result.signature.end())) + R"("}]})";
  return result;
}

void VerifyWholeFeed(benchmark::State& state, const SignedFeed* feed) {
  for (auto _ : state) {
    const update::FeedVerdict verdict = update::VerifyFeed(feed->feed, {&feed->key, 1}, {kNow, 1});
    if (verdict.check != update::FeedCheck::kAccepted) {
      state.SkipWithError(("not accepted: " + verdict.detail).c_str());
      return;
    }
    benchmark::DoNotOptimize(verdict);
  }
  state.counters["bytes"] = static_cast<double>(feed->feed.size());
}

void Ed25519Floor(benchmark::State& state, const SignedFeed* feed) {
  for (auto _ : state) {
    if (!update::VerifyEd25519(feed->key.key, feed->signed_bytes, feed->signature)) {
      state.SkipWithError("the signature does not verify");
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleavedBenchmarks(argc, argv);
  const vexolt::EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) {
    std::fprintf(stderr, "cannot make an Ed25519 key\n");
    return 1;
  }
  const SignedFeed typical = MakeFeed(key, 0);
  // The largest padding that keeps the feed within 64 KiB.
  SignedFeed largest = MakeFeed(key, 0);
  for (std::size_t padding = 48000; padding < 49152; padding += 16) {
    SignedFeed candidate = MakeFeed(key, padding);
    if (candidate.feed.size() > update::kMaxFeedBytes) {
      break;
    }
    largest = std::move(candidate);
  }
  benchmark::RegisterBenchmark("verify_feed/typical", VerifyWholeFeed, &typical)->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("ed25519_verify/typical", Ed25519Floor, &typical)->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("verify_feed/64KiB", VerifyWholeFeed, &largest)->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("ed25519_verify/64KiB", Ed25519Floor, &largest)->Repetitions(kRepetitions);

  MedianReporter reporter(MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"typical", "64KiB"}) {
    if (const auto ratio = reporter.Ratio(std::string("verify_feed/") + size, std::string("ed25519_verify/") + size)) {
      std::printf("VerifyFeed / one Ed25519 verification, %s feed (median CPU time): %.2f\n", size, *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
