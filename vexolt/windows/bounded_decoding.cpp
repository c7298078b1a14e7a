#include "bounded_decoding.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstddef>
#include <utility>

#include "asn1_element_count.h"
#include "certificate_key.h"
#include "key_limits.h"

namespace vexolt {
namespace {

// The content of the element at |*at| (which must end by |end|) when it is constructed or primitive as
// |constructed| says; |*at| moves past the element. Null when it is not there.
const unsigned char* Content(const unsigned char** at, const unsigned char* end, bool constructed, long* length) {
  const unsigned char* content = *at;
  int tag = 0;
  int tag_class = 0;
  const int flags = ASN1_get_object(&content, length, &tag, &tag_class, static_cast<long>(end - *at));
  if ((flags & 0x80) || (flags & 1) || ((flags & V_ASN1_CONSTRUCTED) != 0) != constructed) {
    return nullptr;
  }
  *at = content + *length;
  return content;
}

// The certificate in the DER of a SafeBag of an X.509 certificate (RFC 7292):
// SEQUENCE { type, [0] { SEQUENCE { certificate type, [0] { OCTET STRING } } }, attributes }.
// OpenSSL wrote that DER itself, so it has definite lengths and primitive strings.
const unsigned char* CertificateInBag(const unsigned char* der, long length, long* certificate_length) {
  const unsigned char* at = der;
  const unsigned char* const end = der + length;
  long content_length = 0;
  const unsigned char* bag = Content(&at, end, true, &content_length);
  if (!bag) {
    return nullptr;
  }
  at = bag;
  const unsigned char* bag_end = bag + content_length;
  if (!Content(&at, bag_end, false, &content_length)) {  // the bag's type
    return nullptr;
  }
  const unsigned char* value = Content(&at, bag_end, true, &content_length);
  if (!value) {
    return nullptr;
  }
  at = value;
  const unsigned char* certificate_bag = Content(&at, value + content_length, true, &content_length);
  if (!certificate_bag) {
    return nullptr;
  }
  at = certificate_bag;
  const unsigned char* certificate_bag_end = certificate_bag + content_length;
  if (!Content(&at, certificate_bag_end, false, &content_length)) {  // the certificate's type
    return nullptr;
  }
  const unsigned char* wrapped = Content(&at, certificate_bag_end, true, &content_length);
  if (!wrapped) {
    return nullptr;
  }
  at = wrapped;
  return Content(&at, wrapped + content_length, false, certificate_length);
}

// Passes of OpenSSL over the elements of each part: its decoder once, and more where the reader or
// OpenSSL decodes or encodes it again (a shape, a copy, the PEM text).
constexpr int kPartPasses = 1;
// A certificate: the bag encoded again to find it, its shape, its decoding (with the canonical form of
// its names), and its encoding in the reply.
constexpr int kCertificatePasses = 4;
// A key's own structure: its shape, the PKCS #8 structure encoded again by EVP_PKCS82PKEY, and OpenSSL's
// older decoder after its providers' ones; then each of those decoders decodes the PKCS #8 structure
// and the key inside it.
constexpr int kKeyPasses = 3;
constexpr int kKeyPassesPerDecoder = 2;

bool Charge(RequestBudget& budget, const ASN1_STRING* encoding) {
  return ChargeDecoding(budget, ASN1_STRING_get0_data(encoding), ASN1_STRING_length(encoding), kPartPasses);
}

// The first element of |der| decoded as |item|, after its elements are counted.
template <typename Part>
Decoded<Part> CountAndDecode(const unsigned char* der, int length, const ASN1_ITEM* item, RequestBudget& budget) {
  if (!ChargeDecoding(budget, der, length, kPartPasses)) {
    return Pkcs12Failure::kTooManyItems;
  }
  const unsigned char* cursor = der;
  Part part(reinterpret_cast<typename Part::pointer>(ASN1_item_d2i(nullptr, &cursor, length, item)));
  if (!part) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR);
  }
  return part;
}

// PKCS12_item_decrypt_d2i: decrypts |content| under |algorithm|, then decodes it as |item|; the
// plaintext is wiped.
template <typename Part>
Decoded<Part> DecryptAndDecode(const X509_ALGOR* algorithm, const ASN1_OCTET_STRING* content,
                               const char* password, const ASN1_ITEM* item, RequestBudget& budget) {
  if (!content) {
    ERR_raise(ERR_LIB_PKCS12, ERR_R_PASSED_NULL_PARAMETER);
    return Part();
  }
  unsigned char* plaintext = nullptr;
  int length = 0;
  if (!PKCS12_pbe_crypt_ex(algorithm, password, -1, ASN1_STRING_get0_data(content), ASN1_STRING_length(content),
                           &plaintext, &length, 0, nullptr, nullptr)) {
    return Part();
  }
  const SecretBufferPtr owned(plaintext, SecretBufferDeleter{static_cast<std::size_t>(length)});
  return CountAndDecode<Part>(plaintext, length, item, budget);
}

// The key's own attributes, which the reply does not use: refused past a few small ones, as each of
// OpenSSL's decoders decodes them again.
bool AttributesWithinLimits(const PKCS8_PRIV_KEY_INFO* info) {
  const STACK_OF(X509_ATTRIBUTE)* attributes = PKCS8_pkey_get0_attrs(info);
  const int count = sk_X509_ATTRIBUTE_num(attributes);
  if (count > kMaxKeyAttributes) {
    return false;
  }
  long bytes = 0;
  for (int index = 0; index < count; ++index) {
    const int length = i2d_X509_ATTRIBUTE(sk_X509_ATTRIBUTE_value(attributes, index), nullptr);
    if (length < 0) {
      return false;
    }
    bytes += length;
    if (bytes > kMaxKeyAttributeBytes) {
      return false;
    }
  }
  return true;
}

// The decoders of the loaded providers that read a PrivateKeyInfo of |key_type| (every key type when
// null).
int DecodersOf(const char* key_type) {
  EVP_PKEY* never_decoded = nullptr;
  const DecoderContextPtr decoders(OSSL_DECODER_CTX_new_for_pkey(&never_decoded, "DER", "PrivateKeyInfo", key_type,
                                                                  EVP_PKEY_KEYPAIR | EVP_PKEY_KEY_PARAMETERS,
                                                                  nullptr, nullptr));
  return decoders ? OSSL_DECODER_CTX_get_num_decoders(decoders.get()) : 0;
}

// How many decoders EVP_PKCS82PKEY runs on a key of |algorithm|: it asks for those of the algorithm's
// name, and for every key type's when none has that name. 0 when no decoder names the algorithm at
// all, by its name or its number: OpenSSL would try every decoder and then its older ones, each
// decoding the whole structure, only to fail.
int KeyDecoders(const ASN1_OBJECT* algorithm) {
  // The name as OpenSSL writes it for its decoders: at most 49 characters.
  char key_type[50];
  const auto text = [&](int numeric) { return OBJ_obj2txt(key_type, sizeof key_type, algorithm, numeric) > 0; };
  if (!text(0)) {
    return 0;
  }
  if (const int named = DecodersOf(key_type)) {
    return named;
  }
  if (!text(1) || DecodersOf(key_type) == 0) {
    return 0;
  }
  return DecodersOf(nullptr);
}

}  // namespace

Decoded<BagsPtr> DecodeDataSafe(PKCS7* safe, RequestBudget& budget) {
  if (PKCS7_type_is_data(safe) && safe->d.data && !Charge(budget, safe->d.data)) {
    return Pkcs12Failure::kTooManyItems;
  }
  return BagsPtr(PKCS12_unpack_p7data(safe));
}

Decoded<BagsPtr> DecryptSafe(PKCS7* safe, const char* password, RequestBudget& budget) {
  if (!PKCS7_type_is_encrypted(safe) || !safe->d.encrypted) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR);
    return BagsPtr();
  }
  const PKCS7_ENC_CONTENT* content = safe->d.encrypted->enc_data;
  return DecryptAndDecode<BagsPtr>(content->algorithm, content->enc_data, password,
                                   ASN1_ITEM_rptr(PKCS12_SAFEBAGS), budget);
}

Decoded<PrivateKeyInfoPtr> DecryptKeyInfo(const X509_SIG* shrouded, const char* password, RequestBudget& budget) {
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* content = nullptr;
  X509_SIG_get0(shrouded, &algorithm, &content);
  return DecryptAndDecode<PrivateKeyInfoPtr>(algorithm, content, password, ASN1_ITEM_rptr(PKCS8_PRIV_KEY_INFO),
                                             budget);
}

Decoded<EvpPkeyPtr> DecodeKey(const PKCS8_PRIV_KEY_INFO* info, RequestBudget& budget) {
  const ASN1_OBJECT* type = nullptr;
  const unsigned char* key = nullptr;
  int length = 0;
  const X509_ALGOR* algorithm = nullptr;
  if (!PKCS8_pkey_get0(&type, &key, &length, &algorithm, info)) {
    return EvpPkeyPtr();
  }
  if (!AttributesWithinLimits(info)) {
    return Pkcs12Failure::kTooManyItems;
  }
  const int decoders = KeyDecoders(type);
  if (decoders <= 0) {
    return Pkcs12Failure::kUnsupportedKey;
  }
  if (!ChargeDecoding(budget, key, length, kKeyPasses + kKeyPassesPerDecoder * decoders)) {
    return Pkcs12Failure::kTooManyItems;
  }
  const KeyCheck check = CheckPrivateKey(algorithm, key, length);
  switch (check.verdict) {
    case KeyVerdict::kRefused:
      return Pkcs12Failure::kUnsupportedKey;
    case KeyVerdict::kUndecodable:
      return EvpPkeyPtr();
    case KeyVerdict::kAllowed:
      break;
  }
  if (!budget.work.ChargeThousandths(check.work)) {
    return Pkcs12Failure::kUnsupportedKey;
  }
  return EvpPkeyPtr(EVP_PKCS82PKEY(info));
}

// The bag's certificate is not reachable through OpenSSL's accessors before it is decoded, so the bag
// is encoded again and the certificate read from there.
Decoded<X509Ptr> DecodeCertificate(const PKCS12_SAFEBAG* bag, RequestBudget& budget) {
  unsigned char* encoded = nullptr;
  const int length = i2d_PKCS12_SAFEBAG(bag, &encoded);
  if (length <= 0) {
    return X509Ptr();
  }
  const OpenSslBufferPtr owned(encoded);
  long certificate_length = 0;
  const unsigned char* certificate = CertificateInBag(encoded, length, &certificate_length);
  if (!certificate) {
    ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR);
    return X509Ptr();
  }
  if (!ChargeDecoding(budget, certificate, certificate_length, kCertificatePasses)) {
    return Pkcs12Failure::kTooManyItems;
  }
  const KeyCheck check = CheckCertificateKey(certificate, certificate_length);
  switch (check.verdict) {
    case KeyVerdict::kRefused:
      return Pkcs12Failure::kUnsupportedKey;
    case KeyVerdict::kUndecodable:
      return X509Ptr();
    case KeyVerdict::kAllowed:
      break;
  }
  if (!budget.work.ChargeThousandths(check.work)) {
    return Pkcs12Failure::kUnsupportedKey;
  }
  return X509Ptr(PKCS12_SAFEBAG_get1_cert(bag));
}

}  // namespace vexolt
