// vexolt-cli's answer written as it goes against the same answer made whole by the JSON library
// (nlohmann's dump of the tree, invalid UTF-8 replaced): the same text for every kind of value, for
// texts longer than the pieces they are written in, and for bytes that are not UTF-8 on a piece's edge.

#include <flutter/encodable_value.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "json_reply.h"
#include "json_stream.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

std::string Whole(const EncodableValue& value) {
  return ToJson(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Streamed(const EncodableValue& value) {
  std::ostringstream out;
  WriteJson(out, value);
  return out.str();
}

// Texts of |count| bytes of |filler| with |inner| placed so that it straddles the 65,536th byte at
// every offset.
std::vector<std::string> AcrossTheEdge(const std::string& inner, char filler = 'a') {
  std::vector<std::string> texts;
  for (std::size_t offset = 0; offset <= inner.size() + 1; ++offset) {
    std::string text(65'536 - offset, filler);
    text += inner;
    text += std::string(100, filler);
    texts.push_back(text);
  }
  return texts;
}

TEST(JsonStreamTest, WritesWhatTheWholeTreeDumps) {
  std::vector<EncodableValue> values = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(int32_t{-7}),
      EncodableValue(int64_t{1} << 40),
      EncodableValue(0.1),
      EncodableValue(-2.5e300),
      EncodableValue(std::string("")),
      EncodableValue(std::string("plain, \"quoted\", back\\slash, tab\t, new\nline, \x01\x1f\x7f / end")),
      EncodableValue(std::string("\xC3\xA7\xC3\xA3 \xF0\x9F\x98\x80")),
      EncodableValue(std::string("not UTF-8: \xFF, \xC3, \xE2\x82, \xED\xA0\x80, \xC0\x80, \x80\x80")),
      EncodableValue(std::string(1'048'000, '\x01')),
      EncodableValue(std::vector<uint8_t>{0, 1, 255}),
      EncodableValue(std::vector<int32_t>{-1, 2}),
      EncodableValue(std::vector<int64_t>{int64_t{1} << 50}),
      EncodableValue(std::vector<double>{1.5, -0.25}),
      EncodableValue(std::vector<float>{0.5f}),
      EncodableValue(EncodableList{EncodableValue(1), EncodableValue("two"), EncodableValue(EncodableList{})}),
      EncodableValue(EncodableMap{{EncodableValue("b"), EncodableValue(2)},
                                  {EncodableValue("a"), EncodableValue(EncodableMap{})}}),
      // Keys that are not strings, two of which have the same JSON text.
      EncodableValue(EncodableMap{{EncodableValue(1), EncodableValue("int32")},
                                  {EncodableValue(int64_t{1}), EncodableValue("int64")},
                                  {EncodableValue("1"), EncodableValue("text")}}),
  };
  for (const std::string& inner : {std::string("\xF0\x9F\x98\x80"), std::string("\xE2\x82\xAC"),
                                   std::string("\xF0\x9F\x98"), std::string("\xC3"), std::string(9, '\x80'),
                                   std::string("\xE2\x82\xAC\x80\x80\x80\x80\x80"), std::string("\x01\x02")}) {
    for (const std::string& text : AcrossTheEdge(inner)) {
      values.emplace_back(text);
    }
  }
  for (const std::string& text : AcrossTheEdge("x", '\x80')) {
    values.emplace_back(text);
  }
  for (std::size_t index = 0; index < values.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Streamed(values[index]), Whole(values[index]));
  }
}

// The three answers, as JsonReply's object for the same answer.
TEST(JsonStreamTest, WritesEachAnswerAsTheWholeObject) {
  const EncodableValue result(EncodableMap{{EncodableValue("subject"), EncodableValue(std::string(70'000, '\x01'))}});
  const EncodableValue details(EncodableList{EncodableValue(3)});
  const auto answer = [](auto&& give, auto& reply) {
    give(reply);
    return reply.kind();
  };
  const auto both = [&](auto give) {
    std::ostringstream out;
    JsonStreamReply streamed(out);
    JsonReply whole;
    EXPECT_EQ(answer(give, streamed), answer(give, whole));
    EXPECT_EQ(out.str(), whole.json().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  };
  both([&](flutter::MethodResult<EncodableValue>& reply) { reply.Success(result); });
  both([](flutter::MethodResult<EncodableValue>& reply) { reply.Success(); });
  both([&](flutter::MethodResult<EncodableValue>& reply) { reply.Error("CODE", "a \"message\"\n", &details); });
  both([](flutter::MethodResult<EncodableValue>& reply) { reply.Error("CODE"); });
  both([](flutter::MethodResult<EncodableValue>& reply) { reply.NotImplemented(); });
}

}  // namespace
