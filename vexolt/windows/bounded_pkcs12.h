#ifndef VEXOLT_WINDOWS_BOUNDED_PKCS12_H_
#define VEXOLT_WINDOWS_BOUNDED_PKCS12_H_

// Opens a decoded PKCS#12 bundle with a password the way OpenSSL's PKCS12_parse does (the same password
// attempts, the same key, the same certificate paired with it, the other certificates in the same
// order), but within the limits of pkcs12_limits.h: every MAC check and key derivation is priced from
// its algorithm identifier and refused before it runs when it would pass them.

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <variant>

namespace vexolt {

template <auto Free>
struct OpenSslFree {
  template <typename Object>
  void operator()(Object* object) const {
    Free(object);
  }
};

void FreeCertificateStack(STACK_OF(X509)* certificates);

using KeyOwner = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using CertificateOwner = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using CertificateStackOwner = std::unique_ptr<STACK_OF(X509), OpenSslFree<FreeCertificateStack>>;

struct Pkcs12Contents {
  // The bundle's first key; null when it holds none.
  KeyOwner key;
  // The first certificate that matches the key; null when none does.
  CertificateOwner certificate;
  // Every other certificate, in the bundle's order; null when there is none.
  CertificateStackOwner extra_certificates;
};

enum class Pkcs12Failure {
  // A wrong password or damaged protected content.
  kNotOpened,
  // An algorithm that this OpenSSL lacks, or one whose work we do not bound (see derivation_work.h).
  kUnsupportedProtection,
  // Iterations past kMaxIterationsPerDerivation or kMaxIterationsPerRequest.
  kTooMuchWork,
  kTooManyCertificates,
  kTooManyKeys,
};

// |password| is NUL-terminated; the empty text tries "no password" and then "", as PKCS12_parse does.
std::variant<Pkcs12Contents, Pkcs12Failure> OpenPkcs12(PKCS12* bundle, const char* password);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_BOUNDED_PKCS12_H_
