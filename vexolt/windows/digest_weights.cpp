#include "digest_weights.h"

#include <openssl/obj_mac.h>

namespace vexolt {
namespace {

// Rounded up from digest_weights.txt; SHA-256's HMAC iteration is the unit by definition.
constexpr DigestWeight kDigestWeights[] = {
    // digest            HMAC   hash
    {NID_md5, 1575, 787},
    {NID_sha1, 970, 473},
    {NID_sha224, 1005, 489},
    {NID_sha256, 1000, 488},
    {NID_sha384, 2605, 1273},
    {NID_sha512, 2632, 1310},
    {NID_sha512_224, 2603, 1257},
    {NID_sha512_256, 2598, 1255},
    {NID_sha3_224, 4970, 2399},
    {NID_sha3_256, 4941, 2384},
    {NID_sha3_384, 4972, 2376},
    {NID_sha3_512, 4930, 2381},
    {NID_blake2b512, 4491, 1312},
    {NID_blake2s256, 3583, 1143},
};

}  // namespace

std::span<const DigestWeight> DigestWeights() {
  return kDigestWeights;
}

const DigestWeight* FindDigestWeight(int digest_nid) {
  for (const DigestWeight& weight : kDigestWeights) {
    if (weight.digest_nid == digest_nid) {
      return &weight;
    }
  }
  return nullptr;
}

}  // namespace vexolt
