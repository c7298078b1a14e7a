#include "name_entries.h"

#include <openssl/objects.h>

#include <cstddef>

#include "openssl_owners.h"

namespace vexolt {

std::string Asn1Utf8Text(const ASN1_STRING* text) {
  if (ASN1_STRING_type(text) == V_ASN1_UTF8STRING) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
  }
  unsigned char* converted = nullptr;
  const int length = ASN1_STRING_to_UTF8(&converted, text);
  // Owned before the length is checked, so that both returns below free the buffer.
  const OpenSslBufferPtr owned_converted(converted);
  if (length < 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(converted), static_cast<std::size_t>(length));
}

std::map<std::string, std::string> ReadNameEntries(const X509_NAME* name) {
  std::map<std::string, std::string> entries;
  const int count = X509_NAME_entry_count(name);
  for (int index = 0; index < count; ++index) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
    // Types unknown to OpenSSL all get the short name "UNDEF" and so share one entry.
    const char* key = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
    entries[key] = Asn1Utf8Text(X509_NAME_ENTRY_get_data(entry));
  }
  return entries;
}

std::string CommonName(const X509_NAME* name) {
  std::map<std::string, std::string> entries = ReadNameEntries(name);
  return std::string(entries["CN"].c_str());
}

std::string SubjectCommonName(X509* certificate) { return CommonName(X509_get_subject_name(certificate)); }

std::string IssuerCommonName(X509* certificate) { return CommonName(X509_get_issuer_name(certificate)); }

}  // namespace vexolt
