#ifndef VEXOLT_WINDOWS_PEM_TEXT_H_
#define VEXOLT_WINDOWS_PEM_TEXT_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

namespace vexolt {

// PEM texts exactly as OpenSSL writes them. None when OpenSSL cannot write one of the blocks or has
// no memory for the text, so that a caller never passes on an empty or partial text.

std::optional<std::string> CertificatePem(X509* certificate);

// The certificate's block (|certificate_pem|, as CertificatePem wrote it: a request writes it once for
// both texts), then one block per extra certificate in the stack's order (null: none).
std::optional<std::string> ChainPem(const std::string& certificate_pem, const STACK_OF(X509)* extra_certificates);

// Unencrypted, whatever password opened the bundle.
std::optional<std::string> PrivateKeyPem(EVP_PKEY* key);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_PEM_TEXT_H_
