#ifndef VEXOLT_WINDOWS_STORE_CERTIFICATE_H_
#define VEXOLT_WINDOWS_STORE_CERTIFICATE_H_

// One certificate of the user's personal store as "listCertificates" describes it, read from its
// encoding with the same field readers as "getCertificate". Portable: the Windows build hands in
// what the store holds (certificate_store_windows.cpp); the tests hand in certificates of their own.

#include <flutter/encodable_value.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vexolt {

struct StoreCertificate {
  // Common names, as SubjectCommonName reads them.
  std::string subject;
  std::string issuer;
  // Upper-case hexadecimal, no separators: the serial number's magnitude as openssl x509 -serial
  // prints it (a "-" before a negative one); the SHA-1 of the whole encoding as Windows shows it.
  std::string serial_number;
  std::string thumbprint;
  // Seconds since 1970-01-01T00:00:00Z.
  std::int64_t not_before = 0;
  std::int64_t not_after = 0;
  std::string pem;
};

// What the store's certificate context says about the key, read without opening it.
struct StoreKeyName {
  bool present = false;
  // The key provider's name; none when there is no key, or the property names none.
  std::optional<std::string> provider;
};

// None when the bytes are not one whole certificate that OpenSSL decodes, when its key is past what
// the plugin lets OpenSSL decode (key_limits.h, as for a bundle's certificates), or when a field
// cannot be read (a time, the PEM text).
std::optional<StoreCertificate> ReadStoreCertificate(const unsigned char* der, std::size_t size);

// The reply's map for one certificate: "subject", "issuer", "serialNumber", "thumbprint",
// "notBefore" and "expirationTime" (decimal texts), "rootCertBase64", "hasPrivateKey" (a bool) and,
// with a named provider, "keyProvider".
flutter::EncodableMap CertificateEntry(const StoreCertificate& certificate, const StoreKeyName& key);

// Two upper-case digits per byte.
std::string UpperHex(const unsigned char* bytes, std::size_t size);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_STORE_CERTIFICATE_H_
