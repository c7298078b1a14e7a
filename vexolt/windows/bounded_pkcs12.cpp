#include "bounded_pkcs12.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <optional>
#include <utility>

#include "bounded_decoding.h"
#include "derivation_work.h"
#include "pkcs12_limits.h"
#include "unsupported_algorithm_error.h"

namespace vexolt {

namespace {

using Failure = std::optional<Pkcs12Failure>;

// What OpenSSL's error queue says about a step that failed.
Pkcs12Failure OpenSslFailure() {
  return TakeUnsupportedAlgorithmError() ? Pkcs12Failure::kUnsupportedProtection : Pkcs12Failure::kNotOpened;
}

// Empties OpenSSL's error queue and tells whether one of its entries said that memory ran out.
bool TakeOutOfMemoryError() {
  bool out_of_memory = false;
  while (const unsigned long error = ERR_get_error()) {
    out_of_memory = out_of_memory || ERR_GET_REASON(error) == ERR_R_MALLOC_FAILURE;
  }
  return out_of_memory;
}

// A part that bounded_decoding.h gives: |part| takes it when it was decoded.
template <typename Part>
Failure Take(Decoded<Part>&& decoded, Part& part) {
  if (auto* failure = std::get_if<Pkcs12Failure>(&decoded)) {
    return *failure;
  }
  part = std::move(std::get<Part>(decoded));
  return part ? std::nullopt : Failure(OpenSslFailure());
}

// The bytes of an encrypted safe's content.
long EncryptedLength(const PKCS7_ENC_CONTENT* content) {
  return content->enc_data ? ASN1_STRING_length(content->enc_data) : 0;
}

class BundleReader {
 public:
  BundleReader(PKCS12* bundle, RequestBudget& budget) : bundle_(bundle), budget_(budget) {}

  std::variant<Pkcs12Contents, Pkcs12Failure> Read(const char* password);

 private:
  Failure Charge(const DerivationWork& work);
  Failure Charge(const PassWork& work);
  Failure ChargeDecryption(const X509_ALGOR* algorithm, const ASN1_OCTET_STRING* content, const char* password);
  Failure ChargeMacAttempt(const DerivationWork& mac_work, const char* password);
  Failure PriceVisibleSafes(const STACK_OF(PKCS7)* safes, const char* password);
  Failure CheckMac(const char* password, const DerivationWork& mac_work, const char** opening_password);
  Failure ReadBags(const STACK_OF(PKCS12_SAFEBAG)* bags, const char* password);
  Failure ReadBag(PKCS12_SAFEBAG* bag, const char* password);
  Failure ReadCertificate(PKCS12_SAFEBAG* bag);
  std::variant<Pkcs12Contents, Pkcs12Failure> PairKeyWithCertificate();

  PKCS12* bundle_;
  RequestBudget& budget_;
  ItemCount certificate_count_{kMaxCertificates};
  ItemCount key_count_{kMaxKeys};
  EvpPkeyPtr key_;
  CertificatesPtr certificates_{sk_X509_new_null()};
};

Failure BundleReader::Charge(const DerivationWork& work) {
  if (!work.supported) {
    return Pkcs12Failure::kUnsupportedProtection;
  }
  if (!budget_.work.Charge(work.units)) {
    return Pkcs12Failure::kTooMuchWork;
  }
  return std::nullopt;
}

Failure BundleReader::Charge(const PassWork& work) {
  if (!work.supported) {
    return Pkcs12Failure::kUnsupportedProtection;
  }
  if (!budget_.work.ChargeThousandths(work.thousandths)) {
    return Pkcs12Failure::kTooMuchWork;
  }
  return std::nullopt;
}

// One decryption of |content| under |algorithm| with |password|: its derivation with its passes over the
// password, then its cipher's pass.
Failure BundleReader::ChargeDecryption(const X509_ALGOR* algorithm, const ASN1_OCTET_STRING* content,
                                       const char* password) {
  if (const Failure failure = Charge(DecryptionWork(algorithm))) {
    return failure;
  }
  if (const Failure failure = Charge(DecryptionInputWork(algorithm, password))) {
    return failure;
  }
  return Charge(CipherPassWork(algorithm, content ? ASN1_STRING_length(content) : 0));
}

// One attempt at the MAC with |password|: its derivation with its passes over the password, then its
// HMAC over the bundle's content (no longer than the bundle's encoding).
Failure BundleReader::ChargeMacAttempt(const DerivationWork& mac_work, const char* password) {
  if (const Failure failure = Charge(mac_work)) {
    return failure;
  }
  if (const Failure failure = Charge(MacInputWork(bundle_, password))) {
    return failure;
  }
  const int length = i2d_PKCS12(bundle_, nullptr);
  return Charge(MacPassWork(bundle_, length > 0 ? length : 0));
}

// Every encrypted safe is decrypted once the MAC holds, so their derivations and their ciphers' passes
// are priced together before any work: a bundle with many of them is refused without decrypting the
// first. A cipher that we do not run is refused only when its safe is reached, after the MAC: with a
// wrong password the answer stays that the password is wrong. The empty password is priced as "" (which
// is longer than "no password"), before the MAC tells which of the two opens the safes.
Failure BundleReader::PriceVisibleSafes(const STACK_OF(PKCS7)* safes, const char* password) {
  for (int index = 0; index < sk_PKCS7_num(safes); ++index) {
    const PKCS7* safe = sk_PKCS7_value(safes, index);
    // OpenSSL refuses an encrypted safe without content before deriving anything.
    if (OBJ_obj2nid(safe->type) != NID_pkcs7_encrypted || !safe->d.encrypted) {
      continue;
    }
    const PKCS7_ENC_CONTENT* content = safe->d.encrypted->enc_data;
    if (const Failure failure = Charge(DecryptionWork(content->algorithm))) {
      return failure;
    }
    if (const Failure failure = Charge(DecryptionInputWork(content->algorithm, password))) {
      return failure;
    }
    const PassWork pass = CipherPassWork(content->algorithm, EncryptedLength(content));
    if (pass.supported) {
      if (const Failure failure = Charge(pass)) {
        return failure;
      }
    }
  }
  return std::nullopt;
}

// PKCS#12 tells "no password" from the empty one: for an empty text both are tried, "no password"
// first; the one that the MAC accepts opens the rest.
Failure BundleReader::CheckMac(const char* password, const DerivationWork& mac_work, const char** opening_password) {
  if (*password != '\0') {
    *opening_password = password;
    return PKCS12_verify_mac(bundle_, password, -1) == 1 ? std::nullopt : Failure(OpenSslFailure());
  }
  if (PKCS12_verify_mac(bundle_, nullptr, 0) == 1) {
    *opening_password = nullptr;
    return std::nullopt;
  }
  ERR_clear_error();
  if (const Failure failure = ChargeMacAttempt(mac_work, "")) {
    return failure;
  }
  *opening_password = "";
  return PKCS12_verify_mac(bundle_, "", 0) == 1 ? std::nullopt : Failure(OpenSslFailure());
}

Failure BundleReader::ReadBags(const STACK_OF(PKCS12_SAFEBAG)* bags, const char* password) {
  for (int index = 0; index < sk_PKCS12_SAFEBAG_num(bags); ++index) {
    if (const Failure failure = ReadBag(sk_PKCS12_SAFEBAG_value(bags, index), password)) {
      return failure;
    }
  }
  return std::nullopt;
}

Failure BundleReader::ReadBag(PKCS12_SAFEBAG* bag, const char* password) {
  const ASN1_TYPE* name = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName);
  const ASN1_TYPE* key_id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if ((name && name->type != V_ASN1_BMPSTRING) || (key_id && key_id->type != V_ASN1_OCTET_STRING)) {
    return Pkcs12Failure::kNotOpened;
  }
  switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_keyBag:
      if (!key_count_.Add()) {
        return Pkcs12Failure::kTooManyKeys;
      }
      if (!key_) {
        return Take(DecodeKey(PKCS12_SAFEBAG_get0_p8inf(bag), budget_), key_);
      }
      return std::nullopt;
    case NID_pkcs8ShroudedKeyBag: {
      if (!key_count_.Add()) {
        return Pkcs12Failure::kTooManyKeys;
      }
      if (key_) {
        return std::nullopt;
      }
      const X509_ALGOR* algorithm = nullptr;
      const ASN1_OCTET_STRING* content = nullptr;
      X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, &content);
      if (const Failure failure = ChargeDecryption(algorithm, content, password)) {
        return failure;
      }
      PrivateKeyInfoPtr info;
      if (const Failure failure = Take(DecryptKeyInfo(PKCS12_SAFEBAG_get0_pkcs8(bag), password, budget_), info)) {
        return failure;
      }
      return Take(DecodeKey(info.get(), budget_), key_);
    }
    case NID_certBag:
      return ReadCertificate(bag);
    case NID_safeContentsBag:
      return ReadBags(PKCS12_SAFEBAG_get0_safes(bag), password);
    default:
      return std::nullopt;
  }
}

// An X.509 certificate bag, with its local key id and friendly name kept on the certificate as
// PKCS12_parse keeps them; bags of other certificate types are passed over.
Failure BundleReader::ReadCertificate(PKCS12_SAFEBAG* bag) {
  if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) {
    return std::nullopt;
  }
  if (!certificate_count_.Add()) {
    return Pkcs12Failure::kTooManyCertificates;
  }
  X509Ptr certificate;
  if (const Failure failure = Take(DecodeCertificate(bag, budget_), certificate)) {
    return failure;
  }
  if (const ASN1_TYPE* key_id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID)) {
    const ASN1_OCTET_STRING* id = key_id->value.octet_string;
    if (!X509_keyid_set1(certificate.get(), ASN1_STRING_get0_data(id), ASN1_STRING_length(id))) {
      return OpenSslFailure();
    }
  }
  if (const ASN1_TYPE* name = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName)) {
    unsigned char* converted = nullptr;
    const int length = ASN1_STRING_to_UTF8(&converted, name->value.bmpstring);
    const OpenSslBufferPtr text(converted);
    if (length >= 0 && !X509_alias_set1(certificate.get(), text.get(), length)) {
      return OpenSslFailure();
    }
  }
  if (!sk_X509_push(certificates_.get(), certificate.get())) {
    return Pkcs12Failure::kOutOfMemory;
  }
  certificate.release();
  return std::nullopt;
}

// The first certificate, in the bundle's order, whose public key matches the key; the rest stay extra.
// Every certificate read is in the result, or the result is a failure.
std::variant<Pkcs12Contents, Pkcs12Failure> BundleReader::PairKeyWithCertificate() {
  Pkcs12Contents contents;
  contents.key = std::move(key_);
  while (X509* next = sk_X509_shift(certificates_.get())) {
    X509Ptr certificate(next);
    if (contents.key && !contents.certificate) {
      // A mismatch leaves errors of its own that say nothing about the bundle; memory running out
      // looks like a mismatch but is not one.
      const bool matches = X509_check_private_key(certificate.get(), contents.key.get()) == 1;
      if (TakeOutOfMemoryError()) {
        return Pkcs12Failure::kOutOfMemory;
      }
      if (matches) {
        contents.certificate = std::move(certificate);
        continue;
      }
    }
    if (!contents.extra_certificates) {
      contents.extra_certificates.reset(sk_X509_new_null());
    }
    if (!contents.extra_certificates || !sk_X509_push(contents.extra_certificates.get(), certificate.get())) {
      return Pkcs12Failure::kOutOfMemory;
    }
    certificate.release();
  }
  return contents;
}

std::variant<Pkcs12Contents, Pkcs12Failure> BundleReader::Read(const char* password) {
  ERR_clear_error();
  if (!certificates_) {
    return Pkcs12Failure::kOutOfMemory;
  }
  std::optional<DerivationWork> mac_work;
  if (PKCS12_mac_present(bundle_)) {
    mac_work = MacWork(bundle_);
    // The first attempt: the password, or "no password" for the empty one (CheckMac).
    if (const Failure failure = ChargeMacAttempt(*mac_work, *password != '\0' ? password : nullptr)) {
      return *failure;
    }
  }
  const SafesPtr safes(PKCS12_unpack_authsafes(bundle_));
  if (!safes) {
    return OpenSslFailure();
  }
  if (const Failure failure = PriceVisibleSafes(safes.get(), password)) {
    return *failure;
  }

  // Without a MAC the password opens the safes as it is; the empty one as "no password".
  const char* opening_password = *password != '\0' ? password : nullptr;
  if (mac_work) {
    if (const Failure failure = CheckMac(password, *mac_work, &opening_password)) {
      return *failure;
    }
  }

  for (int index = 0; index < sk_PKCS7_num(safes.get()); ++index) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), index);
    BagsPtr bags;
    Failure failure;
    switch (OBJ_obj2nid(safe->type)) {
      case NID_pkcs7_data:
        failure = Take(DecodeDataSafe(safe, budget_), bags);
        break;
      case NID_pkcs7_encrypted:
        // Its cipher's pass was priced with the visible safes, unless it is one we do not run.
        if (safe->d.encrypted && !CipherPassWork(safe->d.encrypted->enc_data->algorithm,
                                                 EncryptedLength(safe->d.encrypted->enc_data)).supported) {
          return Pkcs12Failure::kUnsupportedProtection;
        }
        failure = Take(DecryptSafe(safe, opening_password, budget_), bags);
        break;
      default:
        continue;
    }
    if (failure) {
      return *failure;
    }
    if (const Failure failure = ReadBags(bags.get(), opening_password)) {
      return *failure;
    }
  }
  return PairKeyWithCertificate();
}

}  // namespace

std::variant<Pkcs12Contents, Pkcs12Failure> OpenPkcs12(PKCS12* bundle, const char* password,
                                                       RequestBudget& budget) {
  return BundleReader(bundle, budget).Read(password);
}

}  // namespace vexolt
