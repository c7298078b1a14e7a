#include "pkcs12_decoding.h"

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>


#include "asn1_element_count.h"
#include "asn1_shape.h"
#include "work_weights.h"

namespace vexolt {
namespace {

// Shapes (asn1_shape.h) of the bundle (RFC 7292) after OpenSSL's PKCS12 and PKCS7: the content of a
// ContentInfo kept whole.

struct ContentInfoShape {
  ASN1_OBJECT* type;
  ASN1_TYPE* content;
};

ASN1_SEQUENCE(ContentInfoShape) = {
    ASN1_SIMPLE(ContentInfoShape, type, ASN1_OBJECT),
    ASN1_EXP_OPT(ContentInfoShape, content, ASN1_ANY, 0),
} ASN1_SEQUENCE_END(ContentInfoShape)

ASN1_ITEM_TEMPLATE(ContentInfoListShape) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, ContentInfoListShape, ContentInfoShape)
ASN1_ITEM_TEMPLATE_END(ContentInfoListShape)

struct PfxShape {
  ASN1_TYPE* version;
  ContentInfoShape* authenticated_safe;
  ASN1_TYPE* mac_data;
};

ASN1_SEQUENCE(PfxShape) = {
    ASN1_SIMPLE(PfxShape, version, ASN1_ANY),
    ASN1_SIMPLE(PfxShape, authenticated_safe, ContentInfoShape),
    ASN1_OPT(PfxShape, mac_data, ASN1_ANY),
} ASN1_SEQUENCE_END(PfxShape)

// Content types whose decoding decodes certificates (and so their keys) or further content.
bool DecodesCertificates(const ContentInfoShape* content) {
  switch (OBJ_obj2nid(content->type)) {
    case NID_pkcs7_signed:
    case NID_pkcs7_signedAndEnveloped:
    case NID_pkcs7_digest:
      return true;
    default:
      return false;
  }
}

// The list of safes in the content of the bundle's authenticated safe, when that holds data.
std::variant<bool, Pkcs12Failure> CheckSafes(const ContentInfoShape* authenticated_safe, RequestBudget& budget) {
  const ASN1_TYPE* content = authenticated_safe->content;
  if (OBJ_obj2nid(authenticated_safe->type) != NID_pkcs7_data || !content ||
      content->type != V_ASN1_OCTET_STRING) {
    return true;  // nothing that opening the bundle would unpack
  }
  const ASN1_OCTET_STRING* data = content->value.octet_string;
  const unsigned char* der = ASN1_STRING_get0_data(data);
  const long length = ASN1_STRING_length(data);
  // Decoded here as a shape, and again when the bundle is opened.
  if (!ChargeDecoding(budget, der, length, 2)) {
    return Pkcs12Failure::kTooManyItems;
  }
  using ContentInfoListPtr = Asn1ItemPtr<OPENSSL_STACK, ContentInfoListShape_it>;
  const ContentInfoListPtr safes = DecodeShape<OPENSSL_STACK, ContentInfoListShape_it>(der, length);
  if (!safes) {
    // Not a list of safes: OpenSSL would refuse it too, after decoding what comes before the damage.
    return Pkcs12Failure::kNotOpened;
  }
  for (int index = 0; index < OPENSSL_sk_num(safes.get()); ++index) {
    if (DecodesCertificates(static_cast<const ContentInfoShape*>(OPENSSL_sk_value(safes.get(), index)))) {
      return Pkcs12Failure::kUnsupportedProtection;
    }
  }
  return true;
}

}  // namespace

std::variant<Pkcs12Ptr, Pkcs12Failure> DecodePkcs12(std::span<const std::uint8_t> bytes, RequestBudget& budget) {
  if (bytes.empty()) {
    return Pkcs12Failure::kNotPkcs12;
  }
  if (bytes.size() > kMaxBundleBytes) {
    return Pkcs12Failure::kTooLarge;
  }
  const long length = static_cast<long>(bytes.size());
  if (!budget.work.ChargeThousandths(length * kBundleByte)) {
    return Pkcs12Failure::kTooLarge;
  }
  // Decoded here as a shape, and again by d2i_PKCS12.
  if (!ChargeDecoding(budget, bytes.data(), length, 2)) {
    return Pkcs12Failure::kTooManyItems;
  }
  using PfxPtr = Asn1ItemPtr<PfxShape, PfxShape_it>;
  const PfxPtr pfx = DecodeShape<PfxShape, PfxShape_it>(bytes.data(), length);
  if (!pfx) {
    // Not a bundle: OpenSSL's decoder would refuse it too, after decoding what comes before the damage.
    return Pkcs12Failure::kNotPkcs12;
  }
  if (DecodesCertificates(pfx->authenticated_safe)) {
    return Pkcs12Failure::kUnsupportedProtection;
  }
  // The outer structure alone decodes nothing costly now; the list of safes is decoded when the
  // bundle is opened.
  const unsigned char* cursor = bytes.data();
  Pkcs12Ptr bundle(d2i_PKCS12(nullptr, &cursor, length));
  if (!bundle) {
    return Pkcs12Failure::kNotPkcs12;
  }
  const std::variant<bool, Pkcs12Failure> safes = CheckSafes(pfx->authenticated_safe, budget);
  if (const auto* failure = std::get_if<Pkcs12Failure>(&safes)) {
    return *failure;
  }
  return bundle;
}

}  // namespace vexolt
