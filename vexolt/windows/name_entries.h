#ifndef VEXOLT_WINDOWS_NAME_ENTRIES_H_
#define VEXOLT_WINDOWS_NAME_ENTRIES_H_

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <map>
#include <string>

namespace vexolt {

// The text of a string held in a certificate: UTF8String bytes as they are, every other type as
// OpenSSL converts it to UTF-8. A string that OpenSSL cannot convert reads as the empty text.
std::string Asn1Utf8Text(const ASN1_STRING* text);

// Short name ("CN", "O", ...) to value; of several entries with one short name the last one wins.
std::map<std::string, std::string> ReadNameEntries(const X509_NAME* name);

// Empty when the name has no common name; a common name with a NUL ends there.
std::string CommonName(const X509_NAME* name);

// CommonName of the certificate's subject, and of its issuer.
std::string SubjectCommonName(X509* certificate);
std::string IssuerCommonName(X509* certificate);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_NAME_ENTRIES_H_
