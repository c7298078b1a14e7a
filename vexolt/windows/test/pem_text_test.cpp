// The PEM writers on a certificate and key made here: what they write reads back with OpenSSL's PEM
// reader as the same object, and a block OpenSSL cannot write gives no text at all rather than an
// empty or partial one.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

#include "openssl_owners.h"
#include "pem_text.h"

namespace {

constexpr char kCertificateBegin[] = "-----BEGIN CERTIFICATE-----\n";
constexpr char kCertificateEnd[] = "-----END CERTIFICATE-----\n";

vexolt::EvpPkeyPtr MakeKey() {
  return vexolt::EvpPkeyPtr(EVP_EC_gen("P-256"));
}

// A self-signed certificate for |key| with the common name |common_name|.
vexolt::X509Ptr MakeCertificate(EVP_PKEY* key, const char* common_name) {
  vexolt::X509Ptr certificate(X509_new());
  if (!certificate) return nullptr;
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name), -1,
                             -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  if (X509_set_pubkey(certificate.get(), key) != 1 || X509_sign(certificate.get(), key, EVP_sha256()) <= 0) {
    return nullptr;
  }
  return certificate;
}

vexolt::X509Ptr ReadCertificate(const std::string& text) {
  const vexolt::BioPtr input(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return vexolt::X509Ptr(input ? PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr) : nullptr);
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PemTextTest : public testing::Test {
 protected:
  void SetUp() override {
    key_ = MakeKey();
    ASSERT_TRUE(key_);
    leaf_ = MakeCertificate(key_.get(), "leaf");
    extra_one_ = MakeCertificate(key_.get(), "extra one");
    extra_two_ = MakeCertificate(key_.get(), "extra two");
    ASSERT_TRUE(leaf_ && extra_one_ && extra_two_);
  }

  vexolt::EvpPkeyPtr key_;
  vexolt::X509Ptr leaf_;
  vexolt::X509Ptr extra_one_;
  vexolt::X509Ptr extra_two_;
};

TEST_F(PemTextTest, CertificateIsOneBlockThatReadsBackAsTheCertificate) {
  const std::optional<std::string> text = vexolt::CertificatePem(leaf_.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind(kCertificateBegin, 0), 0u);
  EXPECT_TRUE(text->ends_with(kCertificateEnd));
  EXPECT_EQ(CountOf(*text, kCertificateBegin), 1);
  const vexolt::X509Ptr read_back = ReadCertificate(*text);
  ASSERT_TRUE(read_back);
  EXPECT_EQ(X509_cmp(read_back.get(), leaf_.get()), 0);
}

TEST_F(PemTextTest, ChainIsTheCertificateThenTheExtrasInStackOrder) {
  const vexolt::CertificatesPtr none(sk_X509_new_null());
  const vexolt::CertificatesPtr two(sk_X509_new_null());
  ASSERT_TRUE(none && two);
  ASSERT_GT(sk_X509_push(two.get(), X509_dup(extra_one_.get())), 0);
  ASSERT_GT(sk_X509_push(two.get(), X509_dup(extra_two_.get())), 0);

  const std::optional<std::string> leaf = vexolt::CertificatePem(leaf_.get());
  const std::optional<std::string> one = vexolt::CertificatePem(extra_one_.get());
  const std::optional<std::string> other = vexolt::CertificatePem(extra_two_.get());
  ASSERT_TRUE(leaf && one && other);
  EXPECT_EQ(vexolt::ChainPem(*leaf, nullptr), leaf);
  EXPECT_EQ(vexolt::ChainPem(*leaf, none.get()), leaf);
  EXPECT_EQ(vexolt::ChainPem(*leaf, two.get()), *leaf + *one + *other);
}

TEST_F(PemTextTest, PrivateKeyIsUnencryptedAndReadsBackAsTheKey) {
  const std::optional<std::string> text = vexolt::PrivateKeyPem(key_.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_TRUE(text->ends_with("-----END PRIVATE KEY-----\n"));
  const vexolt::BioPtr input(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  ASSERT_TRUE(input);
  // No password callback and an empty password: only an unencrypted key reads.
  char empty[] = "";
  const vexolt::EvpPkeyPtr read_back(PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, empty));
  ASSERT_TRUE(read_back);
  EXPECT_EQ(EVP_PKEY_eq(read_back.get(), key_.get()), 1);
}

// An object without content: OpenSSL refuses to encode it.
TEST_F(PemTextTest, WhatOpenSslCannotWriteGivesNoText) {
  const vexolt::X509Ptr empty_certificate(X509_new());
  const vexolt::EvpPkeyPtr empty_key(EVP_PKEY_new());
  const vexolt::CertificatesPtr good_then_empty(sk_X509_new_null());
  ASSERT_TRUE(empty_certificate && empty_key && good_then_empty);
  ASSERT_GT(sk_X509_push(good_then_empty.get(), X509_dup(extra_one_.get())), 0);
  ASSERT_GT(sk_X509_push(good_then_empty.get(), X509_new()), 0);

  const std::optional<std::string> leaf = vexolt::CertificatePem(leaf_.get());
  ASSERT_TRUE(leaf);
  EXPECT_EQ(vexolt::CertificatePem(empty_certificate.get()), std::nullopt);
  EXPECT_EQ(vexolt::ChainPem(*leaf, good_then_empty.get()), std::nullopt);
  EXPECT_EQ(vexolt::PrivateKeyPem(empty_key.get()), std::nullopt);
}

}  // namespace
