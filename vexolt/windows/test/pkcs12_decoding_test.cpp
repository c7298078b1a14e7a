// The bundle's outer structure decoded within bounds, against OpenSSL's own answers for the same bytes
// (d2i_PKCS12, and PKCS12_parse where the bytes are a bundle). The encodings are written by hand from
// RFC 7292 and RFC 2315; their lengths were counted by hand.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pkcs12.h>

#include <string>
#include <variant>
#include <vector>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_decoding.h"
#include "pkcs12_limits.h"

namespace vexolt {
namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

std::variant<Pkcs12Ptr, Pkcs12Failure> Decode(const std::vector<unsigned char>& bytes) {
  RequestBudget budget;
  return DecodePkcs12(bytes, budget);
}

bool OpenSslDecodes(const std::vector<unsigned char>& bytes) {
  const unsigned char* cursor = bytes.data();
  return Pkcs12Ptr(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()))) != nullptr;
}

struct Case {
  const char* label;
  const char* hex;
  Pkcs12Failure failure;
};

TEST(Pkcs12DecodingTest, RefusesWhatOpenSslWouldNotOpenOrWouldDecodeAtCost) {
  // PFX { version 3, ContentInfo { type, [0] content }, MacData }; "data" is 1.2.840.113549.1.7.1,
  // "signed-data" 1.2.840.113549.1.7.2 (SignedData with no certificates and no signers).
  const Case cases[] = {
      // d2i_PKCS12 refuses the empty MacData: the bytes are no bundle, whatever the safes hold.
      {"list of safes damaged, MacData damaged",
       "3019020103301206092a864886f70d010701a0050403ffffff3000", Pkcs12Failure::kNotPkcs12},
      // A bundle whose list of safes PKCS12_parse would fail to unpack.
      {"list of safes damaged", "3017020103301206092a864886f70d010701a0050403ffffff", Pkcs12Failure::kNotOpened},
      {"signed-data as the authenticated safe",
       "3028020103302306092a864886f70d010702a01630140201013100300b06092a864886f70d0107013100",
       Pkcs12Failure::kUnsupportedProtection},
      {"signed-data in the list of safes",
       "303b020103303606092a864886f70d010701a02904273025302306092a864886f70d010702a01630140201013100300b06092a"
       "864886f70d0107013100",
       Pkcs12Failure::kUnsupportedProtection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<unsigned char> bytes = FromHex(c.hex);
    const auto decoded = Decode(bytes);
    ASSERT_TRUE(std::holds_alternative<Pkcs12Failure>(decoded));
    EXPECT_EQ(std::get<Pkcs12Failure>(decoded), c.failure);
    EXPECT_EQ(OpenSslDecodes(bytes), c.failure != Pkcs12Failure::kNotPkcs12);
  }
}

TEST(Pkcs12DecodingTest, DecodesABundleAsOpenSslDoes) {
  // A bundle with an empty list of safes: it decodes, and opens to nothing.
  const std::vector<unsigned char> bytes = FromHex("3016020103301106092a864886f70d010701a00404023000");
  ASSERT_TRUE(OpenSslDecodes(bytes));
  RequestBudget budget;
  auto decoded = DecodePkcs12(bytes, budget);
  ASSERT_TRUE(std::holds_alternative<Pkcs12Ptr>(decoded));
  // PFX 1, version 2, ContentInfo 3, type 4, [0] 5, OCTET STRING 6, and the list inside it 7.
  EXPECT_EQ(budget.elements.remaining(), kMaxDecodedElements - 7);
  // Their decoding is work of the request too.
  EXPECT_GT(budget.work.spent(), 0);
}

TEST(Pkcs12DecodingTest, ReadsNoMoreThanTheSizeLimit) {
  std::vector<unsigned char> bytes = FromHex("3016020103301106092a864886f70d010701a00404023000");
  bytes.resize(kMaxBundleBytes + 1);
  EXPECT_EQ(std::get<Pkcs12Failure>(Decode(bytes)), Pkcs12Failure::kTooLarge);
  bytes.resize(kMaxBundleBytes);
  EXPECT_TRUE(std::holds_alternative<Pkcs12Ptr>(Decode(bytes)));
}

}  // namespace
}  // namespace vexolt
