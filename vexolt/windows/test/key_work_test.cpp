// The pricing of what decoding a key computes, against the published parameters of the named curves
// (SEC 2, RFC 5639) and the counts of key_work.h.

#include "key_work.h"

#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <optional>

#include "pkcs12_limits.h"

namespace vexolt {
namespace {

// The power of two in p - 1 (SEC 2: P-224's p = 2^224 - 2^96 + 1; the others are 3 mod 4).
TEST(NamedCurveFieldTest, ReadsTheFieldAndThePowerOfTwoInPMinusOne) {
  const struct {
    int nid;
    int bits;
    bool binary;
    int two_adicity;
  } cases[] = {
      {NID_secp224r1, 224, false, 96},
      {NID_wap_wsg_idm_ecid_wtls12, 224, false, 96},
      {NID_X9_62_prime256v1, 256, false, 1},
      {NID_secp384r1, 384, false, 1},
      {NID_secp521r1, 521, false, 1},
      {NID_secp256k1, 256, false, 1},
      {NID_sect283k1, 283, true, 0},
  };
  for (const auto& curve : cases) {
    SCOPED_TRACE(OBJ_nid2sn(curve.nid));
    const std::optional<CurveField> field = NamedCurveField(curve.nid);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->bits, curve.bits);
    EXPECT_EQ(field->binary, curve.binary);
    if (!curve.binary) {
      EXPECT_EQ(field->two_adicity, curve.two_adicity);
    }
  }
  EXPECT_FALSE(NamedCurveField(NID_sha256));
}

// A compressed P-224 point costs dozens of times a compressed P-256 one (96 rounds of Tonelli-Shanks
// against one exponentiation); about 820 of them fill the request's budget, while a thousand compressed
// P-256 points take less than a fifth of it.
TEST(PointWorkTest, CompressedPointsCostTheirSquareRoot) {
  const unsigned char compressed[] = {0x02, 1, 2, 3};
  const unsigned char uncompressed[] = {0x04, 1, 2, 3};
  const CurveField p224 = *NamedCurveField(NID_secp224r1);
  const CurveField p256 = *NamedCurveField(NID_X9_62_prime256v1);
  const std::int64_t p224_root = PointWork(p224, compressed, sizeof compressed);
  const std::int64_t p256_root = PointWork(p256, compressed, sizeof compressed);
  EXPECT_GT(p224_root, 10 * p256_root);
  EXPECT_GT(p256_root, 10 * PointWork(p256, uncompressed, sizeof uncompressed));
  const std::int64_t budget = kMaxUnitsPerRequest * 1000;
  EXPECT_GT(1'000 * p224_root, budget);
  EXPECT_LT(600 * p224_root, budget);
  EXPECT_LT(1'000 * p256_root, budget / 5);
}

// g^x mod p: a 10,000-bit private value over a 10,000-bit p alone fits in a request, but not beside
// derivations that spent half of it; a 256-bit one costs a few percent of the budget.
TEST(PublicValueWorkTest, GrowsWithThePrivateValueAndTheModulus) {
  const std::int64_t budget = kMaxUnitsPerRequest * 1000;
  EXPECT_LT(PublicValueWork(10'000, 10'000), budget);
  EXPECT_GT(PublicValueWork(10'000, 10'000), budget / 2);
  EXPECT_LT(PublicValueWork(256, 10'000), budget / 20);
  EXPECT_LT(PublicValueWork(256, 2'048), PublicValueWork(256, 10'000) / 10);
  EXPECT_EQ(PublicValueWork(2'048, 2'048), 8 * PublicValueWork(256, 2'048));
}

}  // namespace
}  // namespace vexolt
