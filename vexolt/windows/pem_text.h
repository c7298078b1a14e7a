#ifndef VEXOLT_WINDOWS_PEM_TEXT_H_
#define VEXOLT_WINDOWS_PEM_TEXT_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace vexolt {

// PEM texts exactly as OpenSSL writes them. Empty when there is no memory for the text.

std::string CertificatePem(X509* certificate);

// The certificate's block, then one block per extra certificate in the stack's order (null: none).
std::string ChainPem(X509* certificate, const STACK_OF(X509)* extra_certificates);

// Unencrypted, whatever password opened the bundle.
std::string PrivateKeyPem(EVP_PKEY* key);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_PEM_TEXT_H_
