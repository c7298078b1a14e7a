#ifndef VEXOLT_WINDOWS_DIGEST_WEIGHTS_H_
#define VEXOLT_WINDOWS_DIGEST_WEIGHTS_H_

// What one iteration of a password-based key derivation costs with each digest that the plugin runs,
// in thousandths of the unit of work of pkcs12_limits.h (one PBKDF2 iteration with HMAC-SHA-256).
// A digest without a weight is not run: the bundle's protection is answered as not supported.
//
// The weights are measured on the development machine by vexolt_derivation_weights
// (test/benchmark/), which prints each digest's median CPU time in OpenSSL's own PBKDF2 and PKCS#12
// key derivation as a ratio to PBKDF2 with HMAC-SHA-256; its runs are kept in digest_weights.txt
// beside this file, and the table holds their median. Re-measure and update both when a digest is
// added or OpenSSL's implementation changes.

#include <cstdint>
#include <span>

namespace vexolt {

// Thousandths of a unit in one unit.
inline constexpr std::int64_t kWeightScale = 1000;

struct DigestWeight {
  // OpenSSL's NID of the digest.
  int digest_nid;
  // One PBKDF2 iteration with HMAC over this digest: two digests of one block each.
  std::int64_t hmac_iteration;
  // One iteration of the PKCS#12 key derivation (RFC 7292 appendix B) or of PBKDF1: one digest of
  // the previous output.
  std::int64_t hash_iteration;
  // One block (the digest's block size) of the password, converted to UTF-16, or of the salt, which
  // each run of the PKCS#12 key derivation hashes, with the password's conversion.
  std::int64_t pkcs12_block;
};

// Every digest that the plugin runs in a key derivation or a MAC, with its weights.
std::span<const DigestWeight> DigestWeights();

// The weights of |digest_nid|; null when the plugin does not run that digest.
const DigestWeight* FindDigestWeight(int digest_nid);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_DIGEST_WEIGHTS_H_
