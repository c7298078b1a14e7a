#include "store_certificate.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>

#include "asn1_time.h"
#include "certificate_key.h"
#include "name_entries.h"
#include "openssl_owners.h"
#include "pem_text.h"

namespace vexolt {

namespace {

std::string SerialNumberText(const ASN1_INTEGER* serial) {
  const std::string magnitude =
      UpperHex(ASN1_STRING_get0_data(serial), static_cast<std::size_t>(ASN1_STRING_length(serial)));
  const std::string digits = magnitude.empty() ? "00" : magnitude;
  return ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER ? "-" + digits : digits;
}

std::optional<std::string> Thumbprint(const unsigned char* der, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(der, size, digest, &digest_size, EVP_sha1(), nullptr)) {
    return std::nullopt;
  }
  return UpperHex(digest, digest_size);
}

}  // namespace

std::string UpperHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * size);
  for (std::size_t index = 0; index < size; ++index) {
    text.push_back(kDigits[bytes[index] >> 4]);
    text.push_back(kDigits[bytes[index] & 0x0F]);
  }
  return text;
}

std::optional<StoreCertificate> ReadStoreCertificate(const unsigned char* der, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(LONG_MAX)) {
    return std::nullopt;
  }
  const long length = static_cast<long>(size);
  if (CheckCertificateKey(der, length).verdict != KeyVerdict::kAllowed) {
    return std::nullopt;
  }
  const unsigned char* cursor = der;
  const X509Ptr certificate(d2i_X509(nullptr, &cursor, length));
  // Bytes after the certificate would make the thumbprint another certificate's.
  if (!certificate || cursor != der + size) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> not_before = Asn1TimeToSeconds(X509_get0_notBefore(certificate.get()));
  const std::optional<std::int64_t> not_after = Asn1TimeToSeconds(X509_get0_notAfter(certificate.get()));
  std::optional<std::string> pem = CertificatePem(certificate.get());
  std::optional<std::string> thumbprint = Thumbprint(der, size);
  if (!not_before || !not_after || !pem || !thumbprint) {
    return std::nullopt;
  }
  StoreCertificate read;
  read.subject = SubjectCommonName(certificate.get());
  read.issuer = IssuerCommonName(certificate.get());
  read.serial_number = SerialNumberText(X509_get0_serialNumber(certificate.get()));
  read.thumbprint = std::move(*thumbprint);
  read.not_before = *not_before;
  read.not_after = *not_after;
  read.pem = std::move(*pem);
  return read;
}

flutter::EncodableMap CertificateEntry(const StoreCertificate& certificate, const StoreKeyName& key) {
  using flutter::EncodableValue;
  flutter::EncodableMap entry{
      {EncodableValue("subject"), EncodableValue(certificate.subject)},
      {EncodableValue("issuer"), EncodableValue(certificate.issuer)},
      {EncodableValue("serialNumber"), EncodableValue(certificate.serial_number)},
      {EncodableValue("thumbprint"), EncodableValue(certificate.thumbprint)},
      {EncodableValue("notBefore"), EncodableValue(std::to_string(certificate.not_before))},
      {EncodableValue("expirationTime"), EncodableValue(std::to_string(certificate.not_after))},
      {EncodableValue("rootCertBase64"), EncodableValue(certificate.pem)},
      {EncodableValue("hasPrivateKey"), EncodableValue(key.present)},
  };
  if (key.present && key.provider) {
    entry.emplace(EncodableValue("keyProvider"), EncodableValue(*key.provider));
  }
  return entry;
}

}  // namespace vexolt
