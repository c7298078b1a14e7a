// verify-feed: a feed file through VerifyFeed, every check a copy of the program makes, with the
// keys, clock and highest sequence given. The publishing tool (installer/publish_update.py) runs it on
// each feed before it writes it, so that the tool refuses exactly what the copies refuse; the tool's
// tests use it as the copies' verdict.
// Usage: verify-feed FEED PUBLIC_KEYS.pem NOW [HIGHEST_SEQUENCE]
// PUBLIC_KEYS.pem: "PUBLIC KEY" blocks, read with OpenSSL. NOW: Unix seconds. HIGHEST_SEQUENCE: the
// highest a copy holds feeds to (none: any). Prints one JSON object: {"check" (the support log's words),
// "detail", "manifest": {...} (when accepted)}; exits 0 when it could run at all, whatever the verdict.

#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/feed_verification.h"
#include "openssl_owners.h"

namespace update = torquenix::update;

namespace {

std::vector<update::TrustedKey> ReadKeys(const char* path) {
  std::vector<update::TrustedKey> keys;
  const vexolt::BioPtr bio(BIO_new_file(path, "r"));
  if (!bio) {
    return keys;
  }
  while (true) {
    const vexolt::EvpPkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
      break;
    }
    update::TrustedKey trusted;
    std::size_t length = trusted.key.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), trusted.key.data(), &length) != 1 || length != trusted.key.size()) {
      continue;
    }
    trusted.keyid = update::KeyIdOf(trusted.key);
    keys.push_back(trusted);
  }
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: verify-feed FEED PUBLIC_KEYS.pem NOW [HIGHEST_SEQUENCE]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string feed(std::istreambuf_iterator<char>(file), {});
  const auto keys = ReadKeys(argv[2]);
  if (keys.empty()) {
    std::fprintf(stderr, "no Ed25519 public key in %s\n", argv[2]);
    return 1;
  }
  update::FeedContext context{std::stoll(argv[3]), std::nullopt};
  if (argc == 5) {
    context.highest_sequence = std::stoull(argv[4]);
  }
  const update::FeedVerdict verdict = update::VerifyFeed(feed, keys, context);
  nlohmann::json out = {{"check", update::FeedCheckName(verdict.check)}, {"detail", verdict.detail}};
  if (verdict.manifest) {
    const update::Manifest& m = *verdict.manifest;
    out["manifest"] = {{"product", m.product},
                       {"platform", m.platform},
                       {"sequence", m.sequence},
                       {"issued", m.issued},
                       {"expires", m.expires},
                       {"version", m.version},
                       {"build", m.build.ToString()},
                       {"critical", m.critical},
                       {"notesUrl", m.notes_url.value_or("")},
                       {"setup", {{"url", m.setup.url}, {"size", m.setup.size}, {"sha256", m.setup.sha256}}}};
  }
  std::cout << out.dump() << "\n";
  return 0;
}
