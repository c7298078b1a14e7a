#include "digest_weights.h"

#include <openssl/obj_mac.h>

namespace vexolt {
namespace {

// The median of the runs in digest_weights.txt, in whole thousandths rounded up; SHA-256's HMAC
// iteration is the unit by definition.
constexpr DigestWeight kDigestWeights[] = {
    // digest            HMAC   hash   PKCS#12 block
    {NID_md5, 1602, 794, 2362},
    {NID_sha1, 996, 490, 2048},
    {NID_sha224, 1036, 504, 2041},
    {NID_sha256, 1000, 480, 2061},
    {NID_sha384, 2631, 1260, 4540},
    {NID_sha512, 2645, 1279, 4537},
    {NID_sha512_224, 2617, 1270, 4532},
    {NID_sha512_256, 2636, 1248, 4525},
    {NID_sha3_224, 4995, 2350, 5952},
    {NID_sha3_256, 4903, 2339, 5741},
    {NID_sha3_384, 4838, 2305, 4841},
    {NID_sha3_512, 4816, 2323, 3933},
    {NID_blake2b512, 4420, 1332, 4281},
    {NID_blake2s256, 3534, 1140, 2425},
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
