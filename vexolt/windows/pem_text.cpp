#include "pem_text.h"

#include <openssl/buffer.h>
#include <openssl/pem.h>

#include "openssl_owners.h"

namespace vexolt {
namespace {

// The bytes that |write| puts into a memory buffer. Without memory for the buffer the text is empty.
template <typename Write>
std::string CapturePem(Write write) {
  const BioPtr buffer(BIO_new(BIO_s_mem()));
  if (!buffer) {
    return std::string();
  }
  write(buffer.get());
  BUF_MEM* contents = nullptr;
  BIO_get_mem_ptr(buffer.get(), &contents);
  return std::string(contents->data, contents->length);
}

}  // namespace

std::string CertificatePem(X509* certificate) {
  return CapturePem([certificate](BIO* buffer) { PEM_write_bio_X509(buffer, certificate); });
}

std::string ChainPem(X509* certificate, const STACK_OF(X509)* extra_certificates) {
  return CapturePem([certificate, extra_certificates](BIO* buffer) {
    PEM_write_bio_X509(buffer, certificate);
    for (int index = 0; index < sk_X509_num(extra_certificates); ++index) {
      PEM_write_bio_X509(buffer, sk_X509_value(extra_certificates, index));
    }
  });
}

std::string PrivateKeyPem(EVP_PKEY* key) {
  return CapturePem([key](BIO* buffer) {
    PEM_write_bio_PrivateKey(buffer, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace vexolt
