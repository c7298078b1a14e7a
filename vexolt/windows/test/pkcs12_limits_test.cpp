// The bounded PKCS#12 reader's pure parts and its pricing of algorithm identifiers, against identifiers
// that OpenSSL's own encoders write.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "derivation_work.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"

namespace vexolt {
namespace {

using AlgorithmPtr = std::unique_ptr<X509_ALGOR, OpenSslDeleter<X509_ALGOR_free>>;

TEST(IterationBudgetTest, AllowsEachDerivationUpToItsLimit) {
  IterationBudget budget;
  EXPECT_TRUE(budget.Charge(1'000'000));
  EXPECT_FALSE(budget.Charge(1'000'001));
  EXPECT_FALSE(budget.Charge(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(budget.spent(), 1'000'000);
}

TEST(IterationBudgetTest, AllowsTheRequestUpToItsLimitAndNoMore) {
  IterationBudget budget;
  for (int run = 0; run < 6; ++run) {
    EXPECT_TRUE(budget.Charge(600'000)) << run;
  }
  EXPECT_TRUE(budget.Charge(400'000));
  EXPECT_EQ(budget.spent(), 4'000'000);
  EXPECT_FALSE(budget.Charge(1));
  EXPECT_EQ(budget.spent(), 4'000'000);
}

TEST(IterationBudgetTest, RefusedChargeAddsNothing) {
  IterationBudget budget;
  for (int run = 0; run < 4; ++run) {
    EXPECT_TRUE(budget.Charge(900'000)) << run;
  }
  EXPECT_FALSE(budget.Charge(500'000));
  EXPECT_EQ(budget.spent(), 3'600'000);
  EXPECT_TRUE(budget.Charge(400'000));
  EXPECT_EQ(budget.spent(), 4'000'000);
}

TEST(IterationBudgetTest, CountsBelowOneCostOneIteration) {
  IterationBudget budget;
  EXPECT_TRUE(budget.Charge(0));
  EXPECT_TRUE(budget.Charge(-5));
  EXPECT_TRUE(budget.Charge(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(budget.spent(), 3);
}

TEST(ItemCountTest, AllowsTheLimitAndRefusesTheNext) {
  ItemCount count(kMaxCertificates);
  for (int item = 0; item < 1'000; ++item) {
    ASSERT_TRUE(count.Add()) << item;
  }
  EXPECT_FALSE(count.Add());
}

unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// PBES2 with PBKDF2 as OpenSSL writes it for AES-256-CBC.
AlgorithmPtr Pbes2(int iterations, int prf_nid) {
  return AlgorithmPtr(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, kSalt, sizeof kSalt, nullptr, prf_nid));
}

// A PKCS#12 or PKCS#5 v1 scheme as OpenSSL writes it.
AlgorithmPtr Pbe(int scheme_nid, int iterations) {
  return AlgorithmPtr(PKCS5_pbe_set(scheme_nid, iterations, kSalt, sizeof kSalt));
}

void ExpectWork(const AlgorithmPtr& algorithm, bool supported, std::int64_t iterations) {
  ASSERT_TRUE(algorithm);
  const DerivationWork work = DecryptionWork(algorithm.get());
  EXPECT_EQ(work.supported, supported);
  if (supported) {
    EXPECT_EQ(work.iterations, iterations);
  }
}

TEST(DecryptionWorkTest, Pbkdf2ReadsItsCountForEveryAllowedPrf) {
  for (const int prf : {NID_hmacWithSHA1, NID_hmacWithSHA224, NID_hmacWithSHA256, NID_hmacWithSHA384,
                        NID_hmacWithSHA512, NID_hmacWithSHA512_224, NID_hmacWithSHA512_256, NID_hmacWithMD5}) {
    SCOPED_TRACE(OBJ_nid2sn(prf));
    ExpectWork(Pbes2(600'000, prf), true, 600'000);
  }
  ExpectWork(Pbes2(2'147'483'647, NID_hmacWithSHA256), true, 2'147'483'647);
}

TEST(DecryptionWorkTest, Pbkdf2WithAnotherPrfIsUnsupported) {
  for (const int prf : {NID_id_tc26_hmac_gost_3411_2012_512, NID_id_HMACGostR3411_94}) {
    SCOPED_TRACE(OBJ_nid2sn(prf));
    ExpectWork(Pbes2(2048, prf), false, 0);
  }
}

TEST(DecryptionWorkTest, ScryptIsUnsupported) {
  ExpectWork(AlgorithmPtr(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), kSalt, sizeof kSalt, nullptr, 16384, 8, 1)),
             false, 0);
}

TEST(DecryptionWorkTest, FixedDigestSchemesReadTheirCount) {
  for (const int scheme : {NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC,
                           NID_pbe_WithSHA1And128BitRC4, NID_pbeWithMD5AndDES_CBC, NID_pbeWithSHA1AndDES_CBC}) {
    SCOPED_TRACE(OBJ_nid2sn(scheme));
    ExpectWork(Pbe(scheme, 600'000), true, 600'000);
  }
}

TEST(DecryptionWorkTest, Md2SchemesAndUnknownIdentifiersAreUnsupported) {
  ExpectWork(Pbe(NID_pbeWithMD2AndDES_CBC, 2048), false, 0);
  AlgorithmPtr unknown(X509_ALGOR_new());
  ASSERT_TRUE(unknown);
  ASSERT_EQ(X509_ALGOR_set0(unknown.get(), OBJ_txt2obj("1.2.3.4.5", 1), V_ASN1_NULL, nullptr), 1);
  ExpectWork(unknown, false, 0);
}

// A bundle with MacData for |digest| and |iterations|, set up without computing the MAC.
Pkcs12Ptr WithMac(const EVP_MD* digest, int iterations) {
  Pkcs12Ptr bundle(PKCS12_init(NID_pkcs7_data));
  if (!bundle || PKCS12_setup_mac(bundle.get(), iterations, kSalt, sizeof kSalt, digest) != 1) {
    return nullptr;
  }
  return bundle;
}

TEST(MacWorkTest, ReadsTheCountForAllowedDigests) {
  for (const EVP_MD* digest : {EVP_md5(), EVP_sha1(), EVP_sha224(), EVP_sha256(), EVP_sha384(), EVP_sha512(),
                               EVP_sha512_256(), EVP_sha3_256(), EVP_sha3_512()}) {
    SCOPED_TRACE(EVP_MD_get0_name(digest));
    const Pkcs12Ptr bundle = WithMac(digest, 2'147'483'647);
    ASSERT_TRUE(bundle);
    const DerivationWork work = MacWork(bundle.get());
    EXPECT_TRUE(work.supported);
    EXPECT_EQ(work.iterations, 2'147'483'647);
  }
}

TEST(MacWorkTest, OtherDigestsAreUnsupported) {
  for (const char* name : {"1.0.10118.3.0.55" /* Whirlpool */, "1.2.643.7.1.1.2.3" /* GOST R 34.11-2012 */,
                           "1.2.840.113549.2.4" /* MD4 */, "1.3.36.3.2.1" /* RIPEMD-160 */}) {
    SCOPED_TRACE(name);
    const Pkcs12Ptr bundle = WithMac(EVP_sha256(), 2048);
    ASSERT_TRUE(bundle);
    const X509_ALGOR* algorithm = nullptr;
    PKCS12_get0_mac(nullptr, &algorithm, nullptr, nullptr, bundle.get());
    ASSERT_EQ(X509_ALGOR_set0(const_cast<X509_ALGOR*>(algorithm), OBJ_txt2obj(name, 1), V_ASN1_NULL, nullptr), 1);
    EXPECT_FALSE(MacWork(bundle.get()).supported);
  }
}

// MacData whose identifier is PBMAC1 with PBKDF2 (|iterations|, |prf_nid|) and |hmac_nid|, and whose
// own count is |mac_data_iterations|; the MAC itself is not computed.
Pkcs12Ptr WithPbmac1(int iterations, int prf_nid, int hmac_nid, int mac_data_iterations) {
  Pkcs12Ptr bundle = WithMac(EVP_sha256(), mac_data_iterations);
  AlgorithmPtr kdf(PKCS5_pbkdf2_set(iterations, kSalt, sizeof kSalt, prf_nid, 32));
  AlgorithmPtr hmac(X509_ALGOR_new());
  if (!bundle || !kdf || !hmac || X509_ALGOR_set0(hmac.get(), OBJ_nid2obj(hmac_nid), V_ASN1_NULL, nullptr) != 1) {
    return nullptr;
  }
  PBMAC1PARAM params{kdf.get(), hmac.get()};
  ASN1_STRING* encoded = ASN1_item_pack(&params, ASN1_ITEM_rptr(PBMAC1PARAM), nullptr);
  const X509_ALGOR* algorithm = nullptr;
  PKCS12_get0_mac(nullptr, &algorithm, nullptr, nullptr, bundle.get());
  if (!encoded ||
      X509_ALGOR_set0(const_cast<X509_ALGOR*>(algorithm), OBJ_nid2obj(NID_pbmac1), V_ASN1_SEQUENCE, encoded) != 1) {
    ASN1_STRING_free(encoded);
    return nullptr;
  }
  return bundle;
}

TEST(MacWorkTest, Pbmac1CountsItsPbkdf2IterationsNotMacData) {
  const Pkcs12Ptr huge = WithPbmac1(2'147'483'647, NID_hmacWithSHA256, NID_hmacWithSHA256, 1);
  ASSERT_TRUE(huge);
  EXPECT_TRUE(MacWork(huge.get()).supported);
  EXPECT_EQ(MacWork(huge.get()).iterations, 2'147'483'647);
  const Pkcs12Ptr small = WithPbmac1(2048, NID_hmacWithSHA512, NID_hmacWithSHA1, 2'147'483'647);
  ASSERT_TRUE(small);
  EXPECT_TRUE(MacWork(small.get()).supported);
  EXPECT_EQ(MacWork(small.get()).iterations, 2048);
}

TEST(MacWorkTest, Pbmac1WithAnotherPrfOrHmacIsUnsupported) {
  const int gost = NID_id_tc26_hmac_gost_3411_2012_512;
  for (const auto& [prf, hmac] : {std::pair{gost, NID_hmacWithSHA256}, std::pair{NID_hmacWithSHA256, gost}}) {
    const Pkcs12Ptr bundle = WithPbmac1(2048, prf, hmac, 1);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(MacWork(bundle.get()).supported);
  }
}

}  // namespace
}  // namespace vexolt
