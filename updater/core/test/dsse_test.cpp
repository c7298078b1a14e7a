#include "core/dsse.h"

#include <gtest/gtest.h>

#include <string>

namespace torquenix::update {
namespace {

using namespace std::string_literals;

TEST(PreAuthenticationEncodingTest, MatchesIndependentlyComputedValues) {
  struct Case {
    std::string type;
    std::string payload;
    std::string expected;
  };
  const Case cases[] = {
      // The protocol's own example.
      {"http://example.com/HelloWorld", "hello world", "DSSEv1 29 http://example.com/HelloWorld 11 hello world"},
      // Written out with Python: b"DSSEv1 %d %s %d %s" % (len(t), t, len(p), p).
      {"", "", "DSSEv1 0  0 "},
      {"application/vnd.torquenix.update+json", "{}", "DSSEv1 37 application/vnd.torquenix.update+json 2 {}"},
      // Lengths count bytes, not characters, and any byte may follow.
      {"t", "\xc3\xa7\0 9"s, "DSSEv1 1 t 5 \xc3\xa7\0 9"s},
      {"a b", std::string(1000, 'x'), "DSSEv1 3 a b 1000 " + std::string(1000, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreAuthenticationEncoding(c.type, c.payload), c.expected) << c.type;
  }
}

TEST(Base64Test, DecodesCanonicalStandardBase64Only) {
  // RFC 4648 section 10.
  const std::pair<const char*, const char*> valid[] = {{"", ""},
                                                       {"Zg==", "f"},
                                                       {"Zm8=", "fo"},
                                                       {"Zm9v", "foo"},
                                                       {"Zm9vYg==", "foob"},
                                                       {"Zm9vYmE=", "fooba"},
                                                       {"Zm9vYmFy", "foobar"},
                                                       {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& [text, bytes] : valid) {
    EXPECT_EQ(DecodeBase64(text), std::optional<std::string>(bytes)) << text;
  }
  for (const char* text : {"Zg", "Zg=", "Zg===", "Z===", "=Zg=", "Zm9v\n", " Zm9v", "Zm 9v", "-_-_", "Zg=a",
                           "Zh==", "Zm9=", "Zm9vYg=x", "Zm=v"}) {
    EXPECT_FALSE(DecodeBase64(text)) << text;
  }
}

TEST(EnvelopeTest, ReadsTheFieldsAndIgnoresUnknownOnes) {
  const std::string sig64 = std::string(86, 'A') + "==";
  const auto parsed = ParseEnvelope(R"({"payloadType": "t", "payload": "Zm9v", "extra": [1],
      "signatures": [{"keyid": "0011223344556677", "sig": ")" +
                                    sig64 + R"("}, {"keyid": "", "sig": ")" + sig64 + R"("}]})");
  ASSERT_TRUE(std::holds_alternative<Envelope>(parsed)) << std::get<std::string>(parsed);
  const Envelope& envelope = std::get<Envelope>(parsed);
  EXPECT_EQ(envelope.payload_type, "t");
  EXPECT_EQ(envelope.payload, "foo");
  ASSERT_EQ(envelope.signatures.size(), 2u);
  EXPECT_EQ(envelope.signatures[0].keyid, "0011223344556677");
  EXPECT_EQ(envelope.signatures[0].sig, std::vector<std::uint8_t>(64, 0));
}

TEST(EnvelopeTest, RefusesWhatIsNotAnEnvelopeWithAReason) {
  const std::string sig = "\"" + std::string(86, 'A') + "==\"";
  for (const std::string& text : std::initializer_list<std::string>{
           ""s,
           "null"s,
           "[]"s,
           "{}"s,
           R"({"payloadType": 1, "payload": "", "signatures": []})"s,
           R"({"payloadType": "t", "payload": "", "signatures": {}})"s,
           R"({"payloadType": "t", "payload": "", "signatures": []})"s,
           R"({"payloadType": "t", "payload": "", "signatures": [1]})"s,
           R"({"payloadType": "t", "payload": "", "signatures": [{"keyid": "k"}]})"s,
           R"({"payloadType": "t", "payload": "", "signatures": [{"sig": )" + sig + "}]}",
           R"({"payloadType": "t", "payload": "", "signatures": [{"keyid": "k", "sig": "AAAA"}]})"s,
           R"({"payloadType": "t", "payload": "", "payload": "", "signatures": [{"keyid": "k", "sig": )" + sig + "}]}",
           R"({"payloadType": "t", "payload": "", "signatures": [{"keyid": "k", "sig": )" + sig + "}]} x",
           "{\"payloadType\": \"t\xff\", \"payload\": \"\", \"signatures\": [{\"keyid\": \"k\", \"sig\": " + sig +
               "}]}",
       }) {
    const auto parsed = ParseEnvelope(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    EXPECT_FALSE(std::get<std::string>(parsed).empty()) << text;
  }
}

TEST(EnvelopeTest, BoundsNestingAndSignatureCount) {
  const std::string sig = R"({"keyid": "k", "sig": ")" + std::string(86, 'A') + R"(=="})";
  std::string signatures = sig;
  for (std::size_t count = 1; count < kMaxEnvelopeSignatures; ++count) {
    signatures += "," + sig;
  }
  const std::string at_bound = R"({"payloadType": "t", "payload": "", "signatures": [)" + signatures + "]}";
  EXPECT_TRUE(std::holds_alternative<Envelope>(ParseEnvelope(at_bound)));
  const std::string past_bound =
      R"({"payloadType": "t", "payload": "", "signatures": [)" + signatures + "," + sig + "]}";
  EXPECT_TRUE(std::holds_alternative<std::string>(ParseEnvelope(past_bound)));

  // kMaxJsonDepth levels of objects and arrays in all are fine, one more is not.
  const auto nested = [&](std::size_t levels) {
    std::string value = "1";
    for (std::size_t level = 1; level < levels; ++level) {
      value = "[" + value + "]";
    }
    return R"({"x": )" + value + R"(, "payloadType": "t", "payload": "", "signatures": [)" + sig + "]}";
  };
  EXPECT_TRUE(std::holds_alternative<Envelope>(ParseEnvelope(nested(kMaxJsonDepth))));
  EXPECT_TRUE(std::holds_alternative<std::string>(ParseEnvelope(nested(kMaxJsonDepth + 1))));
  // Deep nesting fails fast, without recursion in the reader.
  EXPECT_TRUE(std::holds_alternative<std::string>(ParseEnvelope(std::string(60000, '['))));
}

}  // namespace
}  // namespace torquenix::update
