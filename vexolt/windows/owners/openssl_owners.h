#ifndef VEXOLT_WINDOWS_OPENSSL_OWNERS_H_
#define VEXOLT_WINDOWS_OPENSSL_OWNERS_H_

// Single owners of the OpenSSL objects that the plugin, its field readers and its benchmark obtain:
// each alias frees its object with the function OpenSSL pairs with it.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>

namespace vexolt {

template <auto Free>
struct OpenSslDeleter {
  template <typename Object>
  void operator()(Object* object) const {
    Free(object);
  }
};

// The stack and the certificates in it.
inline void FreeCertificates(STACK_OF(X509)* certificates) {
  sk_X509_pop_free(certificates, X509_free);
}

// OPENSSL_free is a macro; this is the function behind it for one buffer.
inline void FreeOpenSslBuffer(unsigned char* buffer) {
  OPENSSL_free(buffer);
}

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using CertificatesPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<FreeCertificates>>;
using OpenSslBufferPtr = std::unique_ptr<unsigned char, OpenSslDeleter<FreeOpenSslBuffer>>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, OpenSslDeleter<OSSL_PROVIDER_unload>>;

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_OPENSSL_OWNERS_H_
