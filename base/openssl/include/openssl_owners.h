#ifndef BASE_OPENSSL_OPENSSL_OWNERS_H_
#define BASE_OPENSSL_OPENSSL_OWNERS_H_

// Single owners of the OpenSSL objects that the plugin, its field readers, its PKCS#12 reader, the
// updater's core and their benchmarks obtain: each alias frees its object with the function OpenSSL
// pairs with it. They lie below both deliverables; the namespace is the one their first user gave them.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cstddef>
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

// The list of safes of a bundle, and the safes in it.
inline void FreeSafes(STACK_OF(PKCS7)* safes) {
  sk_PKCS7_pop_free(safes, PKCS7_free);
}

// The list of bags of a safe, and the bags in it.
inline void FreeBags(STACK_OF(PKCS12_SAFEBAG)* bags) {
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}

// A decoded SEQUENCE of any elements, and the elements in it.
inline void FreeAnySequence(ASN1_SEQUENCE_ANY* sequence) {
  sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
}

// OPENSSL_free is a macro; this is the function behind it for one buffer.
inline void FreeOpenSslBuffer(unsigned char* buffer) {
  OPENSSL_free(buffer);
}

// A buffer that OpenSSL allocated for secret bytes (a decrypted key or safe): wiped, then freed.
struct SecretBufferDeleter {
  std::size_t length = 0;
  void operator()(unsigned char* buffer) const { OPENSSL_clear_free(buffer, length); }
};

// A value of an ASN.1 template type (an OpenSSL structure or one of ours), freed through its item.
template <const ASN1_ITEM* (*Item)()>
struct Asn1ItemDeleter {
  template <typename Value>
  void operator()(Value* value) const {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(value), Item());
  }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using CertificatesPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<FreeCertificates>>;
using OpenSslBufferPtr = std::unique_ptr<unsigned char, OpenSslDeleter<FreeOpenSslBuffer>>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, OpenSslDeleter<OSSL_PROVIDER_unload>>;
using SecretBufferPtr = std::unique_ptr<unsigned char, SecretBufferDeleter>;
using SafesPtr = std::unique_ptr<STACK_OF(PKCS7), OpenSslDeleter<FreeSafes>>;
using BagsPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), OpenSslDeleter<FreeBags>>;
using PrivateKeyInfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter<PKCS8_PRIV_KEY_INFO_free>>;
using PbeParamPtr = std::unique_ptr<PBEPARAM, OpenSslDeleter<PBEPARAM_free>>;
using Pbe2ParamPtr = std::unique_ptr<PBE2PARAM, OpenSslDeleter<PBE2PARAM_free>>;
using Pbkdf2ParamPtr = std::unique_ptr<PBKDF2PARAM, OpenSslDeleter<PBKDF2PARAM_free>>;
using Pbmac1ParamPtr = std::unique_ptr<PBMAC1PARAM, OpenSslDeleter<PBMAC1PARAM_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER_free>>;
using AnySequencePtr = std::unique_ptr<ASN1_SEQUENCE_ANY, OpenSslDeleter<FreeAnySequence>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BN_clear_free>>;
using BignumContextPtr = std::unique_ptr<BN_CTX, OpenSslDeleter<BN_CTX_free>>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, OpenSslDeleter<EVP_CIPHER_free>>;
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSslDeleter<X509_NAME_free>>;
using EcGroupPtr = std::unique_ptr<EC_GROUP, OpenSslDeleter<EC_GROUP_free>>;
using DecoderContextPtr = std::unique_ptr<OSSL_DECODER_CTX, OpenSslDeleter<OSSL_DECODER_CTX_free>>;
// An object of an ASN.1 template type |Shape| whose item function is |Item|.
template <typename Shape, const ASN1_ITEM* (*Item)()>
using Asn1ItemPtr = std::unique_ptr<Shape, Asn1ItemDeleter<Item>>;

}  // namespace vexolt

#endif  // BASE_OPENSSL_OPENSSL_OWNERS_H_
