// libFuzzer: arbitrary bytes at the feed's checks. The first byte chooses what reads the rest: 0, the
// whole of VerifyFeed against the key that signed the seeds (write_test_feeds.py); 1, the manifest's
// reader alone, which signed feeds only reach with valid signatures; 2, the strict base64 decoder.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/dsse.h"
#include "core/feed_verification.h"
#include "core/manifest_parse.h"

namespace update = torquenix::update;

namespace {

// The public half of write_test_feeds.py's first trusted key (private key bytes 0, 1, ..., 31).
const update::TrustedKey& SeedKey() {
  static const update::TrustedKey key = [] {
    update::TrustedKey k;
    constexpr std::uint8_t kRaw[] = {0x03, 0xa1, 0x07, 0xbf, 0xf3, 0xce, 0x10, 0xbe, 0x1d, 0x70, 0xdd,
                                     0x18, 0xe7, 0x4b, 0xc0, 0x99, 0x67, 0xe4, 0xd6, 0x30, 0x9b, 0xa5,
                                     0x0d, 0x5f, 0x1d, 0xdc, 0x86, 0x64, 0x12, 0x55, 0x31, 0xb8};
    std::copy(std::begin(kRaw), std::end(kRaw), k.key.begin());
    k.keyid = update::KeyIdOf(k.key);
    return k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0]) {
    case 0: {
      // The seeds' clock, so that their times pass.
      const update::FeedVerdict verdict = update::VerifyFeed(rest, {&SeedKey(), 1}, {1797336000, 5});
      if ((verdict.check == update::FeedCheck::kAccepted) != verdict.manifest.has_value()) {
        __builtin_trap();
      }
      break;
    }
    case 1:
      update::ParseManifest(rest);
      break;
    case 2:
      update::DecodeBase64(rest);
      break;
    default:
      break;
  }
  return 0;
}
