#include "derivation_work.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <limits>
#include <optional>

#include "digest_weights.h"
#include "openssl_owners.h"
#include "work_weights.h"

namespace vexolt {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr DerivationWork kUnsupported{false, 0};
constexpr DerivationWork kRefusedByOpenSsl{true, 0};

// |a| × |b| for values of at least 0, the largest value when it does not fit.
std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  return a != 0 && b > kLargest / a ? kLargest : a * b;
}

// Runs of a derivation with a digest of |digest_size| bytes for |length| bytes of output.
std::int64_t Runs(std::int64_t length, int digest_size) {
  return length <= 0 ? 0 : length / digest_size + (length % digest_size != 0);
}

// A count or a length: absent is 1, as OpenSSL reads an iteration count; too large to read is the
// largest value.
std::int64_t Count(const ASN1_INTEGER* count) {
  if (!count) {
    return 1;
  }
  std::int64_t value = 0;
  if (ASN1_INTEGER_get_int64(&value, count) != 1) {
    return kLargest;
  }
  return value;
}

// |runs| passes of |iterations| at |weight| thousandths of a unit each; a count below 1 and a
// derivation of nothing still cost one iteration.
DerivationWork Priced(std::int64_t iterations, std::int64_t runs, std::int64_t weight) {
  const std::int64_t thousandths =
      SaturatingProduct(SaturatingProduct(iterations < 1 ? 1 : iterations, runs < 1 ? 1 : runs), weight);
  return DerivationWork{true, thousandths / kWeightScale + (thousandths % kWeightScale != 0)};
}

// The output size of a digest that has a weight; 0 when this OpenSSL does not know it.
int DigestSize(int digest_nid) {
  const EVP_MD* digest = EVP_get_digestbynid(digest_nid);
  return digest ? EVP_MD_get_size(digest) : 0;
}

// The digest of an HMAC identifier (hmacWithSHA256 and the like), by OpenSSL's own table; an absent
// identifier is HMAC-SHA-1, as in PBKDF2's default. NID_undef when OpenSSL has none.
int HmacDigest(const X509_ALGOR* hmac) {
  int digest_nid = NID_undef;
  const int hmac_nid = hmac ? OBJ_obj2nid(hmac->algorithm) : NID_hmacWithSHA1;
  if (EVP_PBE_find(EVP_PBE_TYPE_PRF, hmac_nid, nullptr, &digest_nid, nullptr) != 1) {
    return NID_undef;
  }
  return digest_nid;
}

Pbkdf2ParamPtr UnpackPbkdf2(const ASN1_TYPE* parameter) {
  return Pbkdf2ParamPtr(
      static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), parameter)));
}

// PBKDF2 for |key_length| bytes.
DerivationWork Pbkdf2Work(const PBKDF2PARAM& params, std::int64_t key_length) {
  const int digest_nid = HmacDigest(params.prf);
  const DigestWeight* weight = FindDigestWeight(digest_nid);
  const int digest_size = DigestSize(digest_nid);
  if (!weight || digest_size <= 0) {
    return kUnsupported;
  }
  return Priced(Count(params.iter), Runs(key_length, digest_size), weight->hmac_iteration);
}

// The key length of the cipher that PBES2 names; OpenSSL derives exactly that many bytes (a cipher
// with parameters of its own, such as RC2, only ever shortens it). The longest key of any cipher when
// the identifier names none that this OpenSSL knows.
std::int64_t Pbes2KeyLength(const X509_ALGOR* encryption) {
  const EVP_CIPHER* cipher = encryption ? EVP_get_cipherbyobj(encryption->algorithm) : nullptr;
  return cipher ? EVP_CIPHER_get_key_length(cipher) : EVP_MAX_KEY_LENGTH;
}

// RFC 9579: the MAC key comes from PBKDF2 with the count and the key length inside the identifier;
// the MacData count is not used. OpenSSL refuses an absent key length before deriving.
DerivationWork Pbmac1Work(const ASN1_TYPE* parameter) {
  const Pbmac1ParamPtr params(
      static_cast<PBMAC1PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBMAC1PARAM), parameter)));
  if (!params) {
    return kRefusedByOpenSsl;
  }
  if (OBJ_obj2nid(params->keyDerivationFunc->algorithm) != NID_id_pbkdf2 ||
      !FindDigestWeight(HmacDigest(params->messageAuthScheme))) {
    return kUnsupported;
  }
  const Pbkdf2ParamPtr kdf = UnpackPbkdf2(params->keyDerivationFunc->parameter);
  if (!kdf || !kdf->keylength) {
    return kRefusedByOpenSsl;
  }
  return Pbkdf2Work(*kdf, Count(kdf->keylength));
}

// The PKCS#12 schemes of RFC 7292 appendix C: the PKCS#12 key derivation with SHA-1, run for the key
// and then for the IV. The PKCS#5 v1 schemes derive key and IV together with PBKDF1 in one run.
bool IsPkcs12Scheme(int scheme_nid) {
  switch (scheme_nid) {
    case NID_pbe_WithSHA1And128BitRC4:
    case NID_pbe_WithSHA1And40BitRC4:
    case NID_pbe_WithSHA1And3_Key_TripleDES_CBC:
    case NID_pbe_WithSHA1And2_Key_TripleDES_CBC:
    case NID_pbe_WithSHA1And128BitRC2_CBC:
    case NID_pbe_WithSHA1And40BitRC2_CBC:
      return true;
    default:
      return false;
  }
}

// Runs of a fixed-digest scheme: per item for the PKCS#12 schemes, with the longest key and IV of any
// cipher when this OpenSSL lacks the scheme's cipher.
std::int64_t FixedSchemeRuns(int scheme_nid, int cipher_nid, int digest_size) {
  if (!IsPkcs12Scheme(scheme_nid)) {
    return 1;
  }
  const EVP_CIPHER* cipher = EVP_get_cipherbynid(cipher_nid);
  const std::int64_t key_length = cipher ? EVP_CIPHER_get_key_length(cipher) : EVP_MAX_KEY_LENGTH;
  const std::int64_t iv_length = cipher ? EVP_CIPHER_get_iv_length(cipher) : EVP_MAX_IV_LENGTH;
  return Runs(key_length, digest_size) + Runs(iv_length, digest_size);
}

// The cipher that |algorithm| decrypts with: NID_undef when none that this OpenSSL knows; none at all
// when OpenSSL refuses the parameters before it decrypts.
std::optional<int> SchemeCipher(const X509_ALGOR* algorithm) {
  const int scheme_nid = OBJ_obj2nid(algorithm->algorithm);
  if (scheme_nid == NID_pbes2) {
    const Pbe2ParamPtr params(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)));
    if (!params) {
      return std::nullopt;
    }
    const EVP_CIPHER* cipher = EVP_get_cipherbyobj(params->encryption->algorithm);
    return cipher ? EVP_CIPHER_get_nid(cipher) : NID_undef;
  }
  int cipher_nid = NID_undef;
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, scheme_nid, &cipher_nid, nullptr, nullptr) != 1) {
    return NID_undef;
  }
  return cipher_nid;
}

// |amount| of something weighing |weight| per |per|, in thousandths rounded up.
std::int64_t Weighed(std::int64_t amount, std::int64_t weight, std::int64_t per) {
  const std::int64_t whole = amount < 0 ? 0 : amount / per + (amount % per != 0);
  return SaturatingProduct(whole, weight);
}

// Bytes of the UTF-8 character that starts |text| when it is one that OpenSSL's conversion takes (no
// overlong form, no surrogate, nothing past U+10FFFF), its code point in |code_point|; 0 otherwise.
int Utf8Character(const unsigned char* text, std::uint32_t* code_point) {
  const unsigned char lead = text[0];
  int length = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  // A NUL ends the text and is no continuation byte, so this never reads past it.
  for (int index = 1; index < length; ++index) {
    if ((text[index] & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (text[index] & 0x3Fu);
  }
  if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return 0;
  }
  *code_point = value;
  return length;
}

// The salt and |password_bytes| of converted password hashed |runs| times by |digest|'s PKCS#12 key
// derivation, each over whole blocks.
PassWork Pkcs12InputWork(int digest_nid, std::int64_t salt_bytes, std::int64_t password_bytes, std::int64_t runs) {
  const DigestWeight* weight = FindDigestWeight(digest_nid);
  const EVP_MD* digest = EVP_get_digestbynid(digest_nid);
  const int block = digest ? EVP_MD_get_block_size(digest) : 0;
  if (!weight || block <= 0) {
    return PassWork{true, 0};  // the derivation is refused for its digest before this is asked
  }
  const auto blocks = [block](std::int64_t bytes) { return bytes <= 0 ? 0 : bytes / block + (bytes % block != 0); };
  const std::int64_t per_run = SaturatingProduct(blocks(salt_bytes) + blocks(password_bytes), weight->pkcs12_block);
  return PassWork{true, SaturatingProduct(runs < 1 ? 1 : runs, per_run)};
}

}  // namespace

std::int64_t Pkcs12PasswordBytes(const char* password) {
  if (!password) {
    return 0;
  }
  std::int64_t utf16_bytes = 0;
  std::int64_t bytes = 0;
  bool utf8 = true;
  for (const auto* cursor = reinterpret_cast<const unsigned char*>(password); *cursor != 0;) {
    std::uint32_t code_point = 0;
    const int length = utf8 ? Utf8Character(cursor, &code_point) : 0;
    if (length == 0) {
      utf8 = false;
      ++bytes;
      ++cursor;
      continue;
    }
    utf16_bytes += code_point >= 0x10000 ? 4 : 2;
    bytes += length;
    cursor += length;
  }
  return (utf8 ? utf16_bytes : 2 * bytes) + 2;
}

PassWork DecryptionInputWork(const X509_ALGOR* algorithm, const char* password) {
  const int scheme_nid = OBJ_obj2nid(algorithm->algorithm);
  int cipher_nid = NID_undef;
  int digest_nid = NID_undef;
  if (!IsPkcs12Scheme(scheme_nid) ||
      EVP_PBE_find(EVP_PBE_TYPE_OUTER, scheme_nid, &cipher_nid, &digest_nid, nullptr) != 1) {
    return PassWork{true, 0};
  }
  const PbeParamPtr params(
      static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)));
  const int digest_size = DigestSize(digest_nid);
  if (!params || digest_size <= 0) {
    return PassWork{true, 0};
  }
  return Pkcs12InputWork(digest_nid, ASN1_STRING_length(params->salt), Pkcs12PasswordBytes(password),
                         FixedSchemeRuns(scheme_nid, cipher_nid, digest_size));
}

PassWork MacInputWork(const PKCS12* bundle, const char* password) {
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* salt = nullptr;
  PKCS12_get0_mac(nullptr, &algorithm, &salt, nullptr, bundle);
  if (!algorithm || OBJ_obj2nid(algorithm->algorithm) == NID_pbmac1) {
    return PassWork{true, 0};
  }
  // The MAC key is one output of the MAC's own digest: one run.
  return Pkcs12InputWork(OBJ_obj2nid(algorithm->algorithm), salt ? ASN1_STRING_length(salt) : 0,
                         Pkcs12PasswordBytes(password), 1);
}

PassWork CipherPassWork(const X509_ALGOR* algorithm, std::int64_t bytes) {
  const std::optional<int> cipher_nid = SchemeCipher(algorithm);
  if (!cipher_nid) {
    return PassWork{true, 0};
  }
  const CipherWeight* weight = FindCipherWeight(*cipher_nid);
  if (!weight) {
    return PassWork{false, 0};
  }
  const std::int64_t per_kib = Weighed(bytes, weight->per_kib, 1024);
  return PassWork{true, per_kib > kLargest - kDecryptionPass ? kLargest : per_kib + kDecryptionPass};
}

PassWork MacPassWork(const PKCS12* bundle, std::int64_t bytes) {
  const X509_ALGOR* algorithm = nullptr;
  PKCS12_get0_mac(nullptr, &algorithm, nullptr, nullptr, bundle);
  if (!algorithm) {
    return PassWork{true, 0};
  }
  int digest_nid = OBJ_obj2nid(algorithm->algorithm);
  if (digest_nid == NID_pbmac1) {
    const Pbmac1ParamPtr params(static_cast<PBMAC1PARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBMAC1PARAM), algorithm->parameter)));
    if (!params) {
      return PassWork{true, 0};
    }
    digest_nid = HmacDigest(params->messageAuthScheme);
  }
  const DigestWeight* weight = FindDigestWeight(digest_nid);
  const EVP_MD* digest = EVP_get_digestbynid(digest_nid);
  const int block = digest ? EVP_MD_get_block_size(digest) : 0;
  if (!weight || block <= 0) {
    return PassWork{false, 0};
  }
  return PassWork{true, Weighed(bytes + 3 * static_cast<std::int64_t>(block), weight->hash_iteration, block)};
}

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
    const Pbkdf2ParamPtr kdf = UnpackPbkdf2(params->keyfunc->parameter);
    if (!kdf) {
      return kRefusedByOpenSsl;
    }
    return Pbkdf2Work(*kdf, Pbes2KeyLength(params->encryption));
  }
  // The PKCS#12 and PKCS#5 v1 schemes: a fixed digest and cipher per identifier.
  int cipher_nid = NID_undef;
  int digest_nid = NID_undef;
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, scheme_nid, &cipher_nid, &digest_nid, nullptr) != 1) {
    return kUnsupported;
  }
  const DigestWeight* weight = FindDigestWeight(digest_nid);
  const int digest_size = DigestSize(digest_nid);
  if (!weight || digest_size <= 0) {
    return kUnsupported;
  }
  const PbeParamPtr params(
      static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)));
  if (!params) {
    return kRefusedByOpenSsl;
  }
  return Priced(Count(params->iter), FixedSchemeRuns(scheme_nid, cipher_nid, digest_size),
                weight->hash_iteration);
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
  // The PKCS#12 key derivation runs the MAC's own digest, for a key of its output size: one run.
  const DigestWeight* weight = FindDigestWeight(nid);
  if (!weight || DigestSize(nid) <= 0) {
    return kUnsupported;
  }
  return Priced(Count(count), 1, weight->hash_iteration);
}

}  // namespace vexolt
