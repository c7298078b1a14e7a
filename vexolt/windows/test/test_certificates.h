#ifndef VEXOLT_WINDOWS_TEST_TEST_CERTIFICATES_H_
#define VEXOLT_WINDOWS_TEST_TEST_CERTIFICATES_H_

// Certificates that the bounded reader's test programs put into the bundles they make.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "openssl_owners.h"

namespace vexolt {

// A certificate for |key| valid for an hour, named |common_name| and signed by |signer|, or by |key|
// itself: a key that cannot sign (Diffie-Hellman) has its certificate signed by another.
inline X509Ptr NewCertificate(EVP_PKEY* key, const char* common_name, EVP_PKEY* signer = nullptr) {
  X509Ptr certificate(X509_new());
  EXPECT_TRUE(certificate);
  X509_set_version(certificate.get(), 2);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
  X509_set_pubkey(certificate.get(), key);
  EVP_PKEY* signing_key = signer ? signer : key;
  // Ed25519 signs without a separate digest.
  const EVP_MD* digest = EVP_PKEY_is_a(signing_key, "ED25519") ? nullptr : EVP_sha256();
  EXPECT_GT(X509_sign(certificate.get(), signing_key, digest), 0);
  return certificate;
}

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_TEST_TEST_CERTIFICATES_H_
