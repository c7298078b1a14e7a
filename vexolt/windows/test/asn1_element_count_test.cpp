// The ASN.1 element count against counts made by hand from X.690 for each encoding below.

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn1_element_count.h"
#include "pkcs12_limits.h"

namespace vexolt {
namespace {

std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
  return std::vector<unsigned char>(values.begin(), values.end());
}

std::vector<unsigned char> Repeat(const std::vector<unsigned char>& part, int times) {
  std::vector<unsigned char> out;
  for (int index = 0; index < times; ++index) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// |depth| SEQUENCEs of definite length, one inside the other, around a NULL.
std::vector<unsigned char> NestedDefinite(int depth) {
  std::vector<unsigned char> der = {0x05, 0x00};
  for (int level = 0; level < depth; ++level) {
    const auto size = static_cast<unsigned char>(der.size());
    // A length below 128 fits in one byte; a longer one takes 0x81 and a byte that holds up to
    // 255. From the 2 bytes of the NULL, 63 levels reach 128, so the 64th is the first in long
    // form, and 70 levels end at 149 bytes.
    if (der.size() < 0x80) {
      der.insert(der.begin(), {0x30, size});
    } else {
      der.insert(der.begin(), {0x30, 0x81, size});
    }
  }
  return der;
}

// The same with indefinite lengths.
std::vector<unsigned char> NestedIndefinite(int depth) {
  std::vector<unsigned char> der = Repeat({0x30, 0x80}, depth);
  der.insert(der.end(), {0x05, 0x00});
  // Each level opened with length 0x80 needs its own closing 00 00, which the expected counts do
  // not include.
  const std::vector<unsigned char> ends = Repeat({0x00, 0x00}, depth);
  der.insert(der.end(), ends.begin(), ends.end());
  return der;
}

struct Case {
  const char* label;
  std::vector<unsigned char> der;
  // The expected result under a limit too high to matter; 0 when not even the first element can be
  // read.
  std::int64_t count;
};

TEST(Asn1ElementCountTest, CountsEveryElementOfTheFirst) {
  // Damage costs only what cannot be located. In 30 0B 30 03 FF FF FF and three NULLs, the inner
  // length still says where the damage ends, so both SEQUENCEs and all three NULLs count, 5. In
  // the case with 31 80, no length says where the SET ends, so the count resumes only after the
  // outer SEQUENCE: that one, the SET and the first NULL make 3.
  const Case cases[] = {
      {"NULL", Bytes({0x05, 0x00}), 1},
      {"SEQUENCE { INTEGER 5 }", Bytes({0x30, 0x03, 0x02, 0x01, 0x05}), 2},
      {"the same, indefinite length", Bytes({0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}), 2},
      {"SEQUENCE { SEQUENCE (indefinite) { INTEGER }, NULL }",
       Bytes({0x30, 0x09, 0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00, 0x05, 0x00}), 4},
      {"constructed OCTET STRING of two parts", Bytes({0x24, 0x80, 0x04, 0x01, 0xAA, 0x04, 0x01, 0xBB, 0x00, 0x00}),
       3},
      {"primitive contents are not read", Bytes({0x04, 0x04, 0x30, 0x02, 0x05, 0x00}), 1},
      {"high tag number and long-form length", Bytes({0x7F, 0x81, 0x00, 0x81, 0x02, 0x05, 0x00}), 2},
      {"only the first element counts", Bytes({0x05, 0x00, 0x05, 0x00}), 1},
      {"damage inside a definite length: passed over, the rest counted",
       Bytes({0x30, 0x0B, 0x30, 0x03, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00}), 5},
      {"damage inside an indefinite length: the definite element around it is passed over",
       Bytes({0x30, 0x0D, 0x31, 0x80, 0x05, 0x00, 0x05, 0xFF, 0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00}), 3},
      {"a child longer than its parent", Bytes({0x30, 0x04, 0x30, 0x05, 0x05, 0x00, 0x05, 0x00}), 1},
      {"indefinite length that never ends", Bytes({0x30, 0x80, 0x05, 0x00, 0x05, 0x00}), 3},
      {"a primitive of indefinite length", Bytes({0x30, 0x04, 0x04, 0x80, 0x00, 0x00}), 1},
      {"damaged first element", Bytes({0xFF}), 0},
      {"first element longer than the bytes", Bytes({0x30, 0x05, 0x02, 0x01, 0x05}), 0},
      {"empty", Bytes({}), 0},
      {"64 levels are followed", NestedDefinite(64), 65},
      {"deeper levels count as the 65th", NestedDefinite(70), 65},
      {"the same with indefinite lengths", NestedIndefinite(70), 65},
      {"deep indefinite content that never ends", Repeat({0x30, 0x80}, 70), 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CountAsn1Elements(c.der.data(), static_cast<long>(c.der.size()), 1'000'000), c.count);
    // Damage is not an error of the caller's.
    EXPECT_EQ(ERR_peek_error(), 0UL);
  }
}

TEST(Asn1ElementCountTest, StopsOncePastTheLimit) {
  // SEQUENCE { 100 NULLs }: 101 elements.
  std::vector<unsigned char> der = Repeat({0x05, 0x00}, 100);
  // The NULLs take 200 bytes, too many for a one-byte length, hence 0x81.
  der.insert(der.begin(), {0x30, 0x81, 200});
  EXPECT_EQ(CountAsn1Elements(der.data(), static_cast<long>(der.size()), 1'000), 101);
  EXPECT_EQ(CountAsn1Elements(der.data(), static_cast<long>(der.size()), 101), 101);
  // Past the limit the result is one more than the limit, not the true total: 101 for 100, and 11
  // for 10.
  EXPECT_EQ(CountAsn1Elements(der.data(), static_cast<long>(der.size()), 100), 101);
  EXPECT_EQ(CountAsn1Elements(der.data(), static_cast<long>(der.size()), 10), 11);
}

TEST(ElementBudgetTest, AllowsTheRequestUpToItsLimitAndNoMore) {
  ElementBudget budget;
  EXPECT_TRUE(budget.Charge(kMaxDecodedElements - 10));
  EXPECT_EQ(budget.remaining(), 10);
  // A refused charge takes nothing, so the 10 left can still be spent in full.
  EXPECT_FALSE(budget.Charge(11));
  EXPECT_EQ(budget.remaining(), 10);
  EXPECT_TRUE(budget.Charge(10));
  EXPECT_FALSE(budget.Charge(1));
  // Zero still passes with nothing left, since 0 is not above the remaining 0.
  EXPECT_TRUE(budget.Charge(0));
}

TEST(ElementBudgetTest, ChargesAnEncodingByItsCount) {
  // SEQUENCE { 100 NULLs } against an allowance of exactly 101, then of 100.
  std::vector<unsigned char> der = Repeat({0x05, 0x00}, 100);
  der.insert(der.begin(), {0x30, 0x81, 200});
  ElementBudget budget;
  ASSERT_TRUE(budget.Charge(kMaxDecodedElements - 101));
  EXPECT_TRUE(ChargeAsn1Elements(budget, der.data(), static_cast<long>(der.size())));
  EXPECT_EQ(budget.remaining(), 0);
  ElementBudget short_budget;
  ASSERT_TRUE(short_budget.Charge(kMaxDecodedElements - 100));
  // The count of 101 is one past the 100 left, so the charge is refused and the allowance stays
  // whole.
  EXPECT_FALSE(ChargeAsn1Elements(short_budget, der.data(), static_cast<long>(der.size())));
  EXPECT_EQ(short_budget.remaining(), 100);
}

}  // namespace
}  // namespace vexolt
