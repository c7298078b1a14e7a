/*
 * Writes certificates and private keys as PEM strings. Each function gives CapturePem a callback
 * that writes into a memory BIO and reports success; the text is copied out only after that.
 */
#include "pem_text.h"

#include <openssl/buffer.h>
#include <openssl/pem.h>

#include "openssl_owners.h"

namespace vexolt {
namespace {

// The bytes that |write| puts into a memory buffer; none when it reports a failure.
template <typename Write>
std::optional<std::string> CapturePem(Write write) {
  const BioPtr buffer(BIO_new(BIO_s_mem()));
  if (!buffer || !write(buffer.get())) {
    return std::nullopt;
  }
  BUF_MEM* contents = nullptr;
  if (BIO_get_mem_ptr(buffer.get(), &contents) <= 0 || !contents) {
    return std::nullopt;
  }
  // Copied by length, as the BIO's memory need not end in a NUL and is freed with |buffer|.
  return std::string(contents->data, contents->length);
}

}  // namespace

std::optional<std::string> CertificatePem(X509* certificate) {
  return CapturePem([certificate](BIO* buffer) { return PEM_write_bio_X509(buffer, certificate) == 1; });
}

std::optional<std::string> ChainPem(const std::string& certificate_pem, const STACK_OF(X509)* extra_certificates) {
  std::optional<std::string> extras = CapturePem([extra_certificates](BIO* buffer) {
    // sk_X509_num gives -1 for a null stack, so nothing is written and the capture succeeds with
    // an empty text.
    for (int index = 0; index < sk_X509_num(extra_certificates); ++index) {
      if (PEM_write_bio_X509(buffer, sk_X509_value(extra_certificates, index)) != 1) {
        return false;
      }
    }
    return true;
  });
  if (!extras) {
    return std::nullopt;
  }
  // Two extra certificates thus give three blocks, the certificate's own first.
  extras->insert(0, certificate_pem);
  return extras;
}

std::optional<std::string> PrivateKeyPem(EVP_PKEY* key) {
  return CapturePem([key](BIO* buffer) {
    // The null cipher leaves the key unencrypted.
    return PEM_write_bio_PrivateKey(buffer, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

}  // namespace vexolt
