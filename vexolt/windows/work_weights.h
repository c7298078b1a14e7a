#ifndef VEXOLT_WINDOWS_WORK_WEIGHTS_H_
#define VEXOLT_WINDOWS_WORK_WEIGHTS_H_

// What the work of a request other than its key derivations costs, in thousandths of the unit of
// pkcs12_limits.h (one PBKDF2 iteration with HMAC-SHA-256), so that it is charged to the same budget
// before it is done:
// - decryption: every pass of a cipher over encrypted content (a safe, then a shrouded key inside it),
//   a fixed cost per pass and a cost per KiB of its cipher;
// - arithmetic on a key's numbers while it is decoded (a DSA or Diffie-Hellman public value, an
//   elliptic-curve public key from its private one, a compressed point's square root): a count of
//   modular operations priced by the size of the modulus (key_work.h counts them);
// - decoding: each pass of OpenSSL's decoder (or encoder) over an element;
// - the bundle's bytes, which the request copies whole several times (the scratch file, the decoder's
//   copies of each part, the PEM texts of what it holds, the reply), each copy into fresh memory.
//
// The weights are measured on the development machine by vexolt_work_weights (test/benchmark/), which
// prints each one beside the table's; its runs are kept in work_weights.txt beside this file, and the
// table holds their median, rounded up. Re-measure and update both when OpenSSL changes or a cipher is
// added.

#include <cstdint>
#include <span>

namespace vexolt {

struct CipherWeight {
  // OpenSSL's NID of the cipher.
  int cipher_nid;
  // Decrypting one KiB.
  std::int64_t per_kib;
};

// Every cipher that the plugin lets OpenSSL decrypt with, with its weight. A cipher without a weight is
// not run: the bundle's protection is answered as not supported.
std::span<const CipherWeight> CipherWeights();

// The weight of |cipher_nid|; null when the plugin does not decrypt with that cipher.
const CipherWeight* FindCipherWeight(int cipher_nid);

// One decryption pass, whatever its length: fetching the cipher and deriving nothing more.
inline constexpr std::int64_t kDecryptionPass = 7'304;

// One bit of a constant-time modular exponentiation (a squaring, and a share of the multiplications),
// modulo a number of |words| 64-bit words: kExponentBitPerWordSquared × words² + kExponentBit.
inline constexpr std::int64_t kExponentBitPerWordSquared = 13;
inline constexpr std::int64_t kExponentBit = 260;

// One element in one pass of OpenSSL's decoder or encoder (its template walk, an allocation, and the
// canonical form of a name entry).
inline constexpr std::int64_t kElementPass = 2'646;

// One byte of the bundle, charged before it is decoded. Measured by vexolt_hostile_benchmark rather
// than vexolt_work_weights, as it is the whole request's: the CPU of a bundle whose leaf holds one
// extension of 4,000,000 bytes (a single element, so that only its bytes cost), at the reference
// bundle's CPU per unit, per byte (work_weights.txt).
inline constexpr std::int64_t kBundleByte = 270;

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_WORK_WEIGHTS_H_
