#ifndef VEXOLT_WINDOWS_KEY_LIMITS_H_
#define VEXOLT_WINDOWS_KEY_LIMITS_H_

// Whether OpenSSL may decode a key that a bundle holds. Decoding is not cheap for every key: a DSA or
// Diffie-Hellman private key has its public value computed (a modular exponentiation as long as the
// private value and as wide as p), a multi-prime RSA key has the product of its primes computed, and an
// elliptic-curve key with explicit parameters has its curve built and its points decompressed on a
// field the bundle chooses. So the parameters are read first from the encoding, and refused where no
// honest key goes (pkcs12_limits.h):
// - RSA and RSA-PSS: a modulus over kMaxRsaModulusBits, more than kMaxRsaPrimes primes, or any other
//   number longer than the modulus;
// - DSA and Diffie-Hellman (PKCS #3 and X9.42): p over kMaxFiniteFieldModulusBits, another parameter
//   or the public value longer than p, a private value longer than q (than p where no q is given);
// - elliptic curves: anything but a named curve, in the algorithm identifier and inside the key, and
//   the named curves over a binary field of even degree, whose compressed points OpenSSL decompresses
//   by random trials.
// Other key types have a fixed size and are left to OpenSSL. What an allowed key makes OpenSSL compute
// while it is decoded is priced with it (key_work.h), to be charged before it is decoded.

#include <openssl/x509.h>

#include <cstdint>

namespace vexolt {

enum class KeyVerdict {
  kAllowed,
  // Past the limits above.
  kRefused,
  // The parameters or the key do not decode as the structure OpenSSL would decode; OpenSSL would
  // refuse it as well (its error queue says why).
  kUndecodable,
};

struct KeyCheck {
  KeyVerdict verdict = KeyVerdict::kAllowed;
  // For an allowed key: thousandths of a unit of arithmetic that decoding it does (key_work.h).
  std::int64_t work = 0;
};

// A PKCS #8 private key: its algorithm identifier and the content of its privateKey octet string.
KeyCheck CheckPrivateKey(const X509_ALGOR* algorithm, const unsigned char* key, int length);

// A subject public key: its algorithm identifier and the content of its bit string. A key that does
// not decode is allowed: OpenSSL decodes the key of a certificate only when it can, without cost.
KeyCheck CheckPublicKey(const X509_ALGOR* algorithm, const unsigned char* key, int length);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_KEY_LIMITS_H_
