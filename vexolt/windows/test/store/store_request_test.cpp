// The checks of a "signWithCertificate" or "listCertificates" call before the store is opened, the
// algorithm table (its digests' sizes against OpenSSL's own, and on Windows its names against the
// system headers), the signature's byte order and the reading of a system error as a cancellation
// (winerror.h's published values).
#include "store_request.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#endif

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "openssl_owners.h"
#include "store_reply.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

constexpr char kThumbprint[] = "799B5867D252E7C0BF80844A703462B038EAFE65";

TEST(SignatureAlgorithmTest, TableHoldsTheFourRsaAlgorithmsWithTheirDigestSizes) {
  std::vector<std::string> names;
  for (const vexolt::SignatureAlgorithm& algorithm : vexolt::SignatureAlgorithms()) {
    names.emplace_back(algorithm.name);
    const EVP_MD* digest = EVP_get_digestbyname(algorithm.openssl_digest);
    ASSERT_NE(digest, nullptr) << algorithm.name;
    EXPECT_EQ(static_cast<std::size_t>(EVP_MD_get_size(digest)), algorithm.digest_bytes) << algorithm.name;
    EXPECT_EQ(vexolt::FindSignatureAlgorithm(algorithm.name), &algorithm);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SHA1withRSA", "SHA256withRSA", "SHA384withRSA", "SHA512withRSA"}));
#if defined(_WIN32)
  const wchar_t* cng_names[] = {BCRYPT_SHA1_ALGORITHM, BCRYPT_SHA256_ALGORITHM, BCRYPT_SHA384_ALGORITHM,
                                BCRYPT_SHA512_ALGORITHM};
  const ALG_ID crypto_api_ids[] = {CALG_SHA1, CALG_SHA_256, CALG_SHA_384, CALG_SHA_512};
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(std::wstring(vexolt::SignatureAlgorithms()[index].cng_hash), cng_names[index]);
    EXPECT_EQ(vexolt::SignatureAlgorithms()[index].crypto_api_hash, crypto_api_ids[index]);
  }
#endif
}

// OpenSSL's RSA signer is the oracle: it signs exactly when the key holds the encoded message. 744 and
// 752 bits lie on either side of SHA-512's need (94 bytes).
TEST(SignatureAlgorithmTest, KeyCanSignWhereOpensslCan) {
  for (const unsigned bits : {512u, 744u, 752u, 1024u}) {
    const vexolt::EvpPkeyPtr key(EVP_RSA_gen(bits));
    ASSERT_TRUE(key) << bits;
    for (const vexolt::SignatureAlgorithm& algorithm : vexolt::SignatureAlgorithms()) {
      const vexolt::DigestContextPtr context(EVP_MD_CTX_new());
      const unsigned char data[] = "abc";
      unsigned char signature[256];
      std::size_t size = sizeof signature;
      const bool signs =
          EVP_DigestSignInit_ex(context.get(), nullptr, algorithm.openssl_digest, nullptr, nullptr, key.get(),
                                nullptr) == 1 &&
          EVP_DigestSign(context.get(), signature, &size, data, sizeof data) == 1;
      ERR_clear_error();
      EXPECT_EQ(vexolt::KeyCanSign(bits, algorithm), signs) << bits << " bits, " << algorithm.name;
    }
  }
}

TEST(SignatureAlgorithmTest, NamesAreMatchedExactly) {
  for (const char* name : {"sha256withRSA", "SHA256WITHRSA", "SHA256withRSA ", "SHA256withECDSA", "MD5withRSA", ""}) {
    EXPECT_EQ(vexolt::FindSignatureAlgorithm(name), nullptr) << name;
  }
}

TEST(ThumbprintTest, FortyHexadecimalDigitsOfEitherCase) {
  std::array<std::uint8_t, 20> bytes{};
  ASSERT_TRUE(vexolt::ParseThumbprint("00112233445566778899AABBCCDDEEFFa0B1c2D3", bytes));
  const std::array<std::uint8_t, 20> expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                                 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0xA0, 0xB1, 0xC2, 0xD3};
  EXPECT_EQ(bytes, expected);
  for (const std::string& text :
       {std::string(kThumbprint).substr(1), std::string(kThumbprint) + "0", std::string(39, '0') + "g",
        std::string(39, '0') + " ", std::string(38, '0') + "\xC3\xA3", std::string(), std::string(40, ':'),
        std::string("79:9B:58:67:D2:52:E7:C0:BF:80:84:4A:70:34:62:B0:38:EA:FE:65")}) {
    EXPECT_FALSE(vexolt::ParseThumbprint(text, bytes)) << text;
  }
}

struct ArgumentsCase {
  const char* name;
  EncodableMap arguments;
  const char* code;
};

void PrintTo(const ArgumentsCase& test_case, std::ostream* stream) { *stream << test_case.name; }

EncodableMap Arguments(EncodableValue thumbprint, EncodableValue algorithm, EncodableValue data) {
  EncodableMap arguments;
  for (auto& [key, value] : {std::pair{"thumbprint", thumbprint}, std::pair{"algorithm", algorithm},
                             std::pair{"data", data}}) {
    if (!value.IsNull()) arguments.emplace(EncodableValue(key), value);
  }
  return arguments;
}

const std::vector<uint8_t> kData = {1, 2, 3};

const ArgumentsCase kArgumentsCases[] = {
    {"NoThumbprint", Arguments(EncodableValue(), EncodableValue("SHA256withRSA"), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"NoAlgorithm", Arguments(EncodableValue(kThumbprint), EncodableValue(), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"NoData", Arguments(EncodableValue(kThumbprint), EncodableValue("SHA256withRSA"), EncodableValue()),
     vexolt::kStoreBadArgumentsCode},
    {"ThumbprintAsBytes",
     Arguments(EncodableValue(std::vector<uint8_t>(20, 0xAB)), EncodableValue("SHA256withRSA"), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"ThumbprintAsNumber", Arguments(EncodableValue(7), EncodableValue("SHA256withRSA"), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"AlgorithmAsList",
     Arguments(EncodableValue(kThumbprint), EncodableValue(flutter::EncodableList{EncodableValue("SHA256withRSA")}),
               EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"DataAsText", Arguments(EncodableValue(kThumbprint), EncodableValue("SHA256withRSA"), EncodableValue("abc")),
     vexolt::kStoreBadArgumentsCode},
    {"DataAsInt32List",
     Arguments(EncodableValue(kThumbprint), EncodableValue("SHA256withRSA"), EncodableValue(std::vector<int32_t>{1})),
     vexolt::kStoreBadArgumentsCode},
    {"ShortThumbprint",
     Arguments(EncodableValue(std::string(kThumbprint, 38)), EncodableValue("SHA256withRSA"), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    // A bad thumbprint is refused before the algorithm is looked at.
    {"ShortThumbprintAndUnknownAlgorithm",
     Arguments(EncodableValue(std::string(kThumbprint, 38)), EncodableValue("MD5withRSA"), EncodableValue(kData)),
     vexolt::kStoreBadArgumentsCode},
    {"UnknownAlgorithm", Arguments(EncodableValue(kThumbprint), EncodableValue("MD5withRSA"), EncodableValue(kData)),
     vexolt::kUnsupportedAlgorithmCode},
    {"DataOneByteOverTheLimit",
     Arguments(EncodableValue(kThumbprint), EncodableValue("SHA256withRSA"),
               EncodableValue(std::vector<uint8_t>(16 * 1024 * 1024 + 1))),
     vexolt::kStoreBadArgumentsCode},
};

class SignArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(SignArgumentsTest, IsRefusedWithItsCode) {
  const std::variant<vexolt::SignRequest, vexolt::StoreError> read = vexolt::ReadSignRequest(&GetParam().arguments);
  const auto* refused = std::get_if<vexolt::StoreError>(&read);
  ASSERT_NE(refused, nullptr);
  EXPECT_STREQ(refused->code, GetParam().code);
  EXPECT_FALSE(refused->message.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignArgumentsTest, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

TEST(SignRequestTest, NoMapIsBadArguments) {
  const std::variant<vexolt::SignRequest, vexolt::StoreError> read = vexolt::ReadSignRequest(nullptr);
  ASSERT_TRUE(std::holds_alternative<vexolt::StoreError>(read));
  EXPECT_STREQ(std::get<vexolt::StoreError>(read).code, vexolt::kStoreBadArgumentsCode);
}

TEST(SignRequestTest, SixteenMebibytesAndExtraEntriesAreAccepted) {
  EncodableMap arguments = Arguments(EncodableValue("799b5867d252e7c0bf80844a703462b038eafe65"),
                                     EncodableValue("SHA384withRSA"),
                                     EncodableValue(std::vector<uint8_t>(16 * 1024 * 1024, 0x5A)));
  arguments.emplace(EncodableValue("extra"), EncodableValue(1));
  arguments.emplace(EncodableValue(7), EncodableValue("seven"));
  const std::variant<vexolt::SignRequest, vexolt::StoreError> read = vexolt::ReadSignRequest(&arguments);
  const auto* request = std::get_if<vexolt::SignRequest>(&read);
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request->algorithm->name, "SHA384withRSA");
  EXPECT_EQ(request->data, &std::get<std::vector<uint8_t>>(arguments.at(EncodableValue("data"))));
  EXPECT_EQ(request->thumbprint[0], 0x79);
  EXPECT_EQ(request->thumbprint[19], 0x65);
}

TEST(ListArgumentsTest, OnlyNoneOrNullIsAccepted) {
  const EncodableValue null_value;
  EXPECT_FALSE(vexolt::CheckListArguments(nullptr));
  EXPECT_FALSE(vexolt::CheckListArguments(&null_value));
  for (const EncodableValue& value : {EncodableValue(EncodableMap{}), EncodableValue("MY"), EncodableValue(0)}) {
    const std::optional<vexolt::StoreError> refused = vexolt::CheckListArguments(&value);
    ASSERT_TRUE(refused);
    EXPECT_STREQ(refused->code, vexolt::kStoreBadArgumentsCode);
  }
}

TEST(ByteOrderTest, LittleEndianSignatureBecomesBigEndian) {
  // 0x0102030405 least significant byte first, as CryptSignHash writes an integer.
  EXPECT_EQ(vexolt::BigEndianFromLittleEndian({0x05, 0x04, 0x03, 0x02, 0x01}),
            (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(vexolt::BigEndianFromLittleEndian({}), std::vector<std::uint8_t>{});
}

TEST(StoreReplyTest, CancellationsAreTheUsersCancelOnly) {
  // ERROR_CANCELLED, HRESULT_FROM_WIN32(ERROR_CANCELLED), SCARD_W_CANCELLED_BY_USER.
  for (const std::uint32_t code : {1223u, 0x800704C7u, 0x8010006Eu}) {
    EXPECT_TRUE(vexolt::IsCancellation(code)) << code;
  }
  // 0, NTE_BAD_KEYSET, SCARD_E_NO_SMARTCARD, SCARD_E_CANCELLED (a program's SCardCancel), NTE_BAD_ALGID.
  for (const std::uint32_t code : {0u, 0x80090016u, 0x8010000Cu, 0x80100002u, 0x80090008u}) {
    EXPECT_FALSE(vexolt::IsCancellation(code)) << code;
  }
}

TEST(StoreReplyTest, SystemTextAndCodeFollowWhatFailed) {
  EXPECT_EQ(vexolt::WithSystemText("Couldn't", "Keyset does not exist", 0x80090016u),
            "Couldn't: Keyset does not exist (0x80090016)");
  EXPECT_EQ(vexolt::WithSystemText("Couldn't", "", 5), "Couldn't (0x00000005)");
}

}  // namespace
