#include "derivation_work.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <limits>

#include "openssl_owners.h"

namespace vexolt {
namespace {

constexpr DerivationWork kUnsupported{false, 0};
constexpr DerivationWork kRefusedByOpenSsl{true, 0};

bool AllowedDigest(int digest_nid) {
  switch (digest_nid) {
    case NID_md5:
    case NID_sha1:
    case NID_sha224:
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
    case NID_sha512_224:
    case NID_sha512_256:
    case NID_sha3_224:
    case NID_sha3_256:
    case NID_sha3_384:
    case NID_sha3_512:
      return true;
    default:
      return false;
  }
}

// The digest of an HMAC identifier (hmacWithSHA256 and the like), by OpenSSL's own table.
bool AllowedHmac(const X509_ALGOR* hmac) {
  int digest_nid = NID_undef;
  const int hmac_nid = hmac ? OBJ_obj2nid(hmac->algorithm) : NID_hmacWithSHA1;
  return EVP_PBE_find(EVP_PBE_TYPE_PRF, hmac_nid, nullptr, &digest_nid, nullptr) == 1 &&
         AllowedDigest(digest_nid);
}

// An absent count is 1, as OpenSSL reads it.
std::int64_t Iterations(const ASN1_INTEGER* count) {
  if (!count) {
    return 1;
  }
  std::int64_t value = 0;
  if (ASN1_INTEGER_get_int64(&value, count) != 1) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return value;
}

DerivationWork Pbkdf2Work(const ASN1_TYPE* parameter) {
  const Pbkdf2ParamPtr params(
      static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), parameter)));
  if (!params) {
    return kRefusedByOpenSsl;
  }
  if (!AllowedHmac(params->prf)) {
    return kUnsupported;
  }
  return DerivationWork{true, Iterations(params->iter)};
}

// RFC 9579: the MAC key comes from PBKDF2 with the count inside the identifier; the MacData count is
// not used.
DerivationWork Pbmac1Work(const ASN1_TYPE* parameter) {
  const Pbmac1ParamPtr params(
      static_cast<PBMAC1PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBMAC1PARAM), parameter)));
  if (!params) {
    return kRefusedByOpenSsl;
  }
  if (OBJ_obj2nid(params->keyDerivationFunc->algorithm) != NID_id_pbkdf2 ||
      !AllowedHmac(params->messageAuthScheme)) {
    return kUnsupported;
  }
  return Pbkdf2Work(params->keyDerivationFunc->parameter);
}

}  // namespace

DerivationWork DecryptionWork(const X509_ALGOR* algorithm) {
  const int scheme_nid = OBJ_obj2nid(algorithm->algorithm);
  if (scheme_nid == NID_pbes2) {
    const Pbe2ParamPtr params(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)));
    if (!params) {
      return kRefusedByOpenSsl;
    }
    if (OBJ_obj2nid(params->keyfunc->algorithm) != NID_id_pbkdf2) {
      return kUnsupported;
    }
    return Pbkdf2Work(params->keyfunc->parameter);
  }
  // The PKCS#12 and PKCS#5 v1 schemes: a fixed digest and cipher per identifier.
  int digest_nid = NID_undef;
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, scheme_nid, nullptr, &digest_nid, nullptr) != 1 ||
      !AllowedDigest(digest_nid)) {
    return kUnsupported;
  }
  const PbeParamPtr params(
      static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)));
  if (!params) {
    return kRefusedByOpenSsl;
  }
  return DerivationWork{true, Iterations(params->iter)};
}

DerivationWork MacWork(const PKCS12* bundle) {
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_INTEGER* count = nullptr;
  PKCS12_get0_mac(nullptr, &algorithm, nullptr, &count, bundle);
  if (!algorithm) {
    return kRefusedByOpenSsl;
  }
  const int nid = OBJ_obj2nid(algorithm->algorithm);
  if (nid == NID_pbmac1) {
    return Pbmac1Work(algorithm->parameter);
  }
  // The PKCS#12 key derivation runs the MAC's own digest.
  if (!AllowedDigest(nid)) {
    return kUnsupported;
  }
  return DerivationWork{true, Iterations(count)};
}

}  // namespace vexolt
