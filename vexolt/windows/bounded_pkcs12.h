#ifndef VEXOLT_WINDOWS_BOUNDED_PKCS12_H_
#define VEXOLT_WINDOWS_BOUNDED_PKCS12_H_

// Opens a decoded PKCS#12 bundle with a password the way OpenSSL's PKCS12_parse does (the same password
// attempts, the same key, the same certificate paired with it, the other certificates in the same
// order), but within the limits of pkcs12_limits.h: every MAC check and key derivation is priced from
// its algorithm identifier, every pass of a cipher or of the MAC over content by its length, and each
// is refused before it runs when it would pass them; every part is decoded within the request's ASN.1
// elements, work and key limits (bounded_decoding.h).

#include <openssl/pkcs12.h>

#include <variant>

#include "openssl_owners.h"
#include "pkcs12_limits.h"

namespace vexolt {

struct Pkcs12Contents {
  // The bundle's first key; null when it holds none.
  EvpPkeyPtr key;
  // The first certificate that matches the key; null when none does.
  X509Ptr certificate;
  // Every other certificate, in the bundle's order; null when there is none.
  CertificatesPtr extra_certificates;
};

enum class Pkcs12Failure {
  // A wrong password or damaged protected content.
  kNotOpened,
  // An algorithm that this OpenSSL lacks, or one whose work we do not bound (see derivation_work.h).
  kUnsupportedProtection,
  // A derivation, decryption or MAC past kMaxUnitsPerDerivation or kMaxUnitsPerRequest.
  kTooMuchWork,
  kTooManyCertificates,
  kTooManyKeys,
  // The file is not a DER-encoded PKCS#12 structure.
  kNotPkcs12,
  // The file is larger than kMaxBundleBytes.
  kTooLarge,
  // More ASN.1 elements than kMaxDecodedElements, nesting too deep to count, decoding past the work
  // budget, or a key's attributes past their limits.
  kTooManyItems,
  // A key or certificate key past the limits of key_limits.h, of a type that no decoder names, or
  // whose arithmetic is past the work budget.
  kUnsupportedKey,
  // OpenSSL ran out of memory where nothing else can have failed: the bundle may be sound.
  kOutOfMemory,
};

// |password| is NUL-terminated; the empty text tries "no password" and then "", as PKCS12_parse does.
// |budget| is the request's allowance, shared with the decoding of the bundle (pkcs12_decoding.h).
std::variant<Pkcs12Contents, Pkcs12Failure> OpenPkcs12(PKCS12* bundle, const char* password,
                                                       RequestBudget& budget);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_BOUNDED_PKCS12_H_
