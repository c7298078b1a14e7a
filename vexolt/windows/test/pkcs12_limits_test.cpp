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

TEST(WorkBudgetTest, AllowsEachDerivationUpToItsLimit) {
  WorkBudget budget;
  EXPECT_TRUE(budget.Charge(1'000'000));
  EXPECT_FALSE(budget.Charge(1'000'001));
  EXPECT_FALSE(budget.Charge(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(budget.spent(), 1'000'000);
}

TEST(WorkBudgetTest, AllowsTheRequestUpToItsLimitAndNoMore) {
  WorkBudget budget;
  for (int run = 0; run < 6; ++run) {
    EXPECT_TRUE(budget.Charge(600'000)) << run;
  }
  EXPECT_TRUE(budget.Charge(400'000));
  EXPECT_EQ(budget.spent(), 4'000'000);
  EXPECT_FALSE(budget.Charge(1));
  EXPECT_EQ(budget.spent(), 4'000'000);
}

TEST(WorkBudgetTest, RefusedChargeAddsNothing) {
  WorkBudget budget;
  for (int run = 0; run < 4; ++run) {
    EXPECT_TRUE(budget.Charge(900'000)) << run;
  }
  EXPECT_FALSE(budget.Charge(500'000));
  EXPECT_EQ(budget.spent(), 3'600'000);
  EXPECT_TRUE(budget.Charge(400'000));
  EXPECT_EQ(budget.spent(), 4'000'000);
}

TEST(WorkBudgetTest, CountsBelowOneCostOneUnit) {
  WorkBudget budget;
  EXPECT_TRUE(budget.Charge(0));
  EXPECT_TRUE(budget.Charge(-5));
  EXPECT_TRUE(budget.Charge(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(budget.spent(), 3);
}

// Work other than a derivation has no limit of its own but shares the request's.
TEST(WorkBudgetTest, OtherWorkSharesTheRequestBudgetInThousandths) {
  WorkBudget budget;
  EXPECT_TRUE(budget.ChargeThousandths(2'500'000'000));  // 2,500,000 units: past one derivation's limit
  EXPECT_TRUE(budget.Charge(1'000'000));
  EXPECT_EQ(budget.spent(), 3'500'000);
  EXPECT_FALSE(budget.ChargeThousandths(500'000'001));
  EXPECT_FALSE(budget.Charge(500'001));
  EXPECT_EQ(budget.spent(), 3'500'000);
  EXPECT_TRUE(budget.ChargeThousandths(1));  // a part of a unit counts as a whole one in spent()
  EXPECT_EQ(budget.spent(), 3'500'001);
  EXPECT_TRUE(budget.ChargeThousandths(-7));
  EXPECT_TRUE(budget.ChargeThousandths(499'999'999));
  EXPECT_EQ(budget.spent(), 4'000'000);
  EXPECT_FALSE(budget.ChargeThousandths(1));
  EXPECT_FALSE(budget.ChargeThousandths(std::numeric_limits<std::int64_t>::max()));
}

TEST(ItemCountTest, AllowsTheLimitAndRefusesTheNext) {
  ItemCount count(kMaxCertificates);
  for (int item = 0; item < 1'000; ++item) {
    ASSERT_TRUE(count.Add()) << item;
  }
  EXPECT_FALSE(count.Add());
}

unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// PBES2 with PBKDF2 as OpenSSL writes it for |cipher|.
AlgorithmPtr Pbes2(int iterations, int prf_nid, const EVP_CIPHER* cipher = EVP_aes_256_cbc()) {
  return AlgorithmPtr(PKCS5_pbe2_set_iv(cipher, iterations, kSalt, sizeof kSalt, nullptr, prf_nid));
}

// A PKCS#12 or PKCS#5 v1 scheme as OpenSSL writes it.
AlgorithmPtr Pbe(int scheme_nid, int iterations) {
  return AlgorithmPtr(PKCS5_pbe_set(scheme_nid, iterations, kSalt, sizeof kSalt));
}

void ExpectUnsupported(const AlgorithmPtr& algorithm) {
  ASSERT_TRUE(algorithm);
  EXPECT_FALSE(DecryptionWork(algorithm.get()).supported);
}

// The units of a supported decryption; -1 when it is not supported.
std::int64_t Units(const AlgorithmPtr& algorithm) {
  EXPECT_TRUE(algorithm);
  if (!algorithm) {
    return -1;
  }
  const DerivationWork work = DecryptionWork(algorithm.get());
  EXPECT_TRUE(work.supported);
  return work.supported ? work.units : -1;
}

// The unit itself: PBKDF2-HMAC-SHA-256 for AES-256's 32-byte key, one SHA-256 output.
TEST(DecryptionWorkTest, Pbkdf2WithSha256ForA32ByteKeyCostsItsCount) {
  EXPECT_EQ(Units(Pbes2(600'000, NID_hmacWithSHA256)), 600'000);
  EXPECT_EQ(Units(Pbes2(2'147'483'647, NID_hmacWithSHA256)), 2'147'483'647);
  EXPECT_EQ(Units(Pbes2(1, NID_hmacWithSHA256)), 1);
}

// PBKDF2 runs once per output-sized block of the key: AES-128's 16-byte key is one block for every
// PRF, AES-256's 32 bytes are two for the PRFs whose digest is shorter (the published output sizes).
TEST(DecryptionWorkTest, Pbkdf2CostsOneRunPerBlockOfTheKey) {
  const struct {
    int prf;
    int blocks_for_32_bytes;
  } cases[] = {
      {NID_hmacWithMD5, 2},         // 16 bytes
      {NID_hmacWithSHA1, 2},        // 20
      {NID_hmacWithSHA224, 2},      // 28
      {NID_hmacWithSHA512_224, 2},  // 28
      {NID_hmac_sha3_224, 2},       // 28
      {NID_hmacWithSHA256, 1},      // 32
      {NID_hmacWithSHA512_256, 1},  // 32
      {NID_hmac_sha3_256, 1},       // 32
      {NID_hmacWithSHA384, 1},      // 48
      {NID_hmac_sha3_384, 1},       // 48
      {NID_hmacWithSHA512, 1},      // 64
      {NID_hmac_sha3_512, 1},       // 64
  };
  for (const auto& [prf, blocks] : cases) {
    SCOPED_TRACE(OBJ_nid2sn(prf));
    // A count of thousands, so that no price is rounded.
    const std::int64_t one_block = Units(Pbes2(600'000, prf, EVP_aes_128_cbc()));
    EXPECT_GT(one_block, 0);
    EXPECT_EQ(Units(Pbes2(600'000, prf)), blocks * one_block);
    EXPECT_EQ(Units(Pbes2(1'200'000, prf, EVP_aes_128_cbc())), 2 * one_block);
  }
}

TEST(DecryptionWorkTest, Pbkdf2WithAnotherPrfIsUnsupported) {
  for (const int prf : {NID_id_tc26_hmac_gost_3411_2012_512, NID_id_HMACGostR3411_94}) {
    SCOPED_TRACE(OBJ_nid2sn(prf));
    ExpectUnsupported(Pbes2(2048, prf));
  }
}

TEST(DecryptionWorkTest, ScryptIsUnsupported) {
  ExpectUnsupported(
      AlgorithmPtr(PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), kSalt, sizeof kSalt, nullptr, 16384, 8, 1)));
}

// The PKCS#12 schemes run the PKCS#12 key derivation with SHA-1 (20-byte output) for the key and
// again for the IV, one run per 20 bytes of each; the PKCS#5 v1 schemes derive both in one PBKDF1 run,
// whose loop (one digest of the previous output) is the PKCS#12 derivation's. So each costs a whole
// number of RC4-128's single run (a 16-byte key, no IV) at the same count.
TEST(DecryptionWorkTest, FixedDigestSchemesCostOneRunPerBlockOfEachItem) {
  const std::int64_t one_run = Units(Pbe(NID_pbe_WithSHA1And128BitRC4, 600'000));
  EXPECT_GT(one_run, 0);
  const struct {
    int scheme;
    int runs;
  } cases[] = {
      {NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 3},  // a 24-byte key and an 8-byte IV
      {NID_pbe_WithSHA1And2_Key_TripleDES_CBC, 2},  // 16 and 8
      {NID_pbe_WithSHA1And128BitRC2_CBC, 2},        // 16 and 8
      {NID_pbe_WithSHA1And40BitRC2_CBC, 2},         // 5 and 8
      {NID_pbe_WithSHA1And40BitRC4, 1},             // 5, no IV
      {NID_pbeWithSHA1AndDES_CBC, 1},               // PBKDF1 with SHA-1
      {NID_pbeWithSHA1AndRC2_CBC, 1},
  };
  for (const auto& [scheme, runs] : cases) {
    SCOPED_TRACE(OBJ_nid2sn(scheme));
    EXPECT_EQ(Units(Pbe(scheme, 600'000)), runs * one_run);
  }
  EXPECT_GT(Units(Pbe(NID_pbeWithMD5AndDES_CBC, 600'000)), 0);
  EXPECT_EQ(Units(Pbe(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 1'200'000)), 6 * one_run);
}

TEST(DecryptionWorkTest, Md2SchemesAndUnknownIdentifiersAreUnsupported) {
  ExpectUnsupported(Pbe(NID_pbeWithMD2AndDES_CBC, 2048));
  AlgorithmPtr unknown(X509_ALGOR_new());
  ASSERT_TRUE(unknown);
  ASSERT_EQ(X509_ALGOR_set0(unknown.get(), OBJ_txt2obj("1.2.3.4.5", 1), V_ASN1_NULL, nullptr), 1);
  ExpectUnsupported(unknown);
}

// A cipher's pass grows with the bytes it decrypts, whichever scheme names the cipher; 3DES decrypts
// hundreds of times slower than AES with the processor's AES instructions, and the weights say so.
TEST(CipherPassWorkTest, GrowsWithTheBytesAndTheCipher) {
  const AlgorithmPtr aes = Pbes2(2048, NID_hmacWithSHA256);
  const AlgorithmPtr triple_des_pbes2 = Pbes2(2048, NID_hmacWithSHA256, EVP_des_ede3_cbc());
  const AlgorithmPtr triple_des = Pbe(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 2048);
  for (const AlgorithmPtr* algorithm : {&aes, &triple_des_pbes2, &triple_des}) {
    ASSERT_TRUE(*algorithm);
    const PassWork small = CipherPassWork(algorithm->get(), 1024 * 1024);
    const PassWork large = CipherPassWork(algorithm->get(), 4 * 1024 * 1024);
    ASSERT_TRUE(small.supported && large.supported);
    EXPECT_GT(small.thousandths, 0);
    EXPECT_NEAR(static_cast<double>(large.thousandths) / static_cast<double>(small.thousandths), 4.0, 0.05);
  }
  const std::int64_t aes_mib = CipherPassWork(aes.get(), 1024 * 1024).thousandths;
  EXPECT_EQ(CipherPassWork(triple_des_pbes2.get(), 1024 * 1024).thousandths,
            CipherPassWork(triple_des.get(), 1024 * 1024).thousandths);
  EXPECT_GT(CipherPassWork(triple_des.get(), 1024 * 1024).thousandths, 50 * aes_mib);
  // 4 MB of 3DES (about 28 MB/s against the budget's 0.6 s) is about a quarter of the request's budget.
  EXPECT_GT(CipherPassWork(triple_des.get(), 4'000'000).thousandths, kMaxUnitsPerRequest * 1000 / 5);
}

TEST(CipherPassWorkTest, CiphersWithoutAWeightAreNotRun) {
  const AlgorithmPtr output_feedback = Pbes2(2048, NID_hmacWithSHA256, EVP_aes_256_ofb());
  ASSERT_TRUE(output_feedback);
  EXPECT_FALSE(CipherPassWork(output_feedback.get(), 1024).supported);
  AlgorithmPtr unknown(X509_ALGOR_new());
  ASSERT_TRUE(unknown);
  ASSERT_EQ(X509_ALGOR_set0(unknown.get(), OBJ_txt2obj("1.2.3.4.5", 1), V_ASN1_NULL, nullptr), 1);
  EXPECT_FALSE(CipherPassWork(unknown.get(), 1024).supported);
}

// A bundle with MacData for |digest| and |iterations|, set up without computing the MAC.
Pkcs12Ptr WithMac(const EVP_MD* digest, int iterations) {
  Pkcs12Ptr bundle(PKCS12_init(NID_pkcs7_data));
  if (!bundle || PKCS12_setup_mac(bundle.get(), iterations, kSalt, sizeof kSalt, digest) != 1) {
    return nullptr;
  }
  return bundle;
}

// The units of the MAC check of |bundle|; -1 when it is not supported.
std::int64_t MacUnits(const Pkcs12Ptr& bundle) {
  EXPECT_TRUE(bundle);
  if (!bundle) {
    return -1;
  }
  const DerivationWork work = MacWork(bundle.get());
  EXPECT_TRUE(work.supported);
  return work.supported ? work.units : -1;
}

// The MAC key is one output of the digest: one run of the PKCS#12 key derivation at the MacData count.
TEST(MacWorkTest, CostsOneRunOfItsCountForEveryDigestWithAWeight) {
  for (const EVP_MD* digest : {EVP_md5(), EVP_sha1(), EVP_sha224(), EVP_sha256(), EVP_sha384(), EVP_sha512(),
                               EVP_sha512_224(), EVP_sha512_256(), EVP_sha3_224(), EVP_sha3_256(), EVP_sha3_384(),
                               EVP_sha3_512(), EVP_blake2b512(), EVP_blake2s256()}) {
    SCOPED_TRACE(EVP_MD_get0_name(digest));
    const std::int64_t units = MacUnits(WithMac(digest, 600'000));
    EXPECT_GT(units, 0);
    EXPECT_EQ(MacUnits(WithMac(digest, 1'200'000)), 2 * units);
    EXPECT_GT(MacUnits(WithMac(digest, 2'147'483'647)), kMaxUnitsPerDerivation);
  }
  // The same loop as the 3DES scheme's runs, with the same digest.
  EXPECT_EQ(MacUnits(WithMac(EVP_sha1(), 600'000)), Units(Pbe(NID_pbe_WithSHA1And128BitRC4, 600'000)));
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
Pkcs12Ptr WithPbmac1(int iterations, int prf_nid, int hmac_nid, int mac_data_iterations, int key_length = 32) {
  Pkcs12Ptr bundle = WithMac(EVP_sha256(), mac_data_iterations);
  AlgorithmPtr kdf(PKCS5_pbkdf2_set(iterations, kSalt, sizeof kSalt, prf_nid, key_length));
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
  EXPECT_EQ(MacUnits(WithPbmac1(2'147'483'647, NID_hmacWithSHA256, NID_hmacWithSHA256, 1)), 2'147'483'647);
  // One PBKDF2-HMAC-SHA-512 run, as for AES-256's key.
  EXPECT_EQ(MacUnits(WithPbmac1(2048, NID_hmacWithSHA512, NID_hmacWithSHA1, 2'147'483'647)),
            Units(Pbes2(2048, NID_hmacWithSHA512)));
}

// The key length inside the identifier decides the runs: one per output of the PRF's digest.
TEST(MacWorkTest, Pbmac1CostsOneRunPerBlockOfItsKey) {
  EXPECT_EQ(MacUnits(WithPbmac1(600'000, NID_hmacWithSHA256, NID_hmacWithSHA256, 1, 32)), 600'000);
  EXPECT_EQ(MacUnits(WithPbmac1(600'000, NID_hmacWithSHA256, NID_hmacWithSHA256, 1, 64)), 1'200'000);
  const std::int64_t sha1_block = MacUnits(WithPbmac1(600'000, NID_hmacWithSHA1, NID_hmacWithSHA256, 1, 20));
  EXPECT_GT(sha1_block, 0);
  EXPECT_EQ(MacUnits(WithPbmac1(600'000, NID_hmacWithSHA1, NID_hmacWithSHA256, 1, 64)), 4 * sha1_block);
}

// The MAC's HMAC digests the bundle's content once per attempt: SHA-512 works on blocks twice as long
// as SHA-256's, at less than twice the cost per block.
TEST(MacPassWorkTest, GrowsWithTheContentByItsDigest) {
  const Pkcs12Ptr sha256 = WithMac(EVP_sha256(), 2048);
  const Pkcs12Ptr sha512 = WithMac(EVP_sha512(), 2048);
  ASSERT_TRUE(sha256 && sha512);
  const PassWork small = MacPassWork(sha256.get(), 1024 * 1024);
  const PassWork large = MacPassWork(sha256.get(), 4 * 1024 * 1024);
  ASSERT_TRUE(small.supported && large.supported);
  EXPECT_NEAR(static_cast<double>(large.thousandths) / static_cast<double>(small.thousandths), 4.0, 0.05);
  EXPECT_LT(MacPassWork(sha512.get(), 4 * 1024 * 1024).thousandths, large.thousandths * 2);
  EXPECT_GT(MacPassWork(sha512.get(), 4 * 1024 * 1024).thousandths, large.thousandths / 2);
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
