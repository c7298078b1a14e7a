// The message that carries a second start to the running copy: written out byte by byte, and read
// back only within its bounds and as well-formed UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "forwarded_start.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Cases with zero bytes pass an explicit length to std::string, since a plain literal would end at
// its first zero. "Z:\pasta" is 8 bytes and its terminator 1, "a" takes 2 and "b c" 4, which gives
// 15.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One pair serves both directions: |start| must encode to exactly |message|, and |message| must
// decode to |start|.
struct RoundTripCase {
  const char* name;
  ForwardedStart start;
  Bytes message;
};

// "ação" is 61 C3 A7 C3 A3 6F in UTF-8.
const RoundTripCase kRoundTripCases[] = {
    {"ArgumentsInOrder", {{"a", "b c"}, "Z:\\pasta"}, BytesOf(std::string("Z:\\pasta\0a\0b c\0", 15))},
    {"NoArguments", {{}, "C:\\"}, BytesOf(std::string("C:\\\0", 4))},
    {"EmptyArgumentKeepsItsPlace", {{"", "x"}, "C:\\"}, BytesOf(std::string("C:\\\0\0x\0", 7))},
    {"EmptyWorkingDirectory", {{"a"}, ""}, BytesOf(std::string("\0a\0", 3))},
    {"NonAsciiText",
     {{"\x61\xC3\xA7\xC3\xA3\x6F.pfx"}, "C:\\\xC3\xA7"},
     Bytes{'C', ':', '\\', 0xC3, 0xA7, 0, 0x61, 0xC3, 0xA7, 0xC3, 0xA3, 0x6F, '.', 'p', 'f', 'x', 0}},
};

// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes.
void PrintTo(const RoundTripCase& round_trip, std::ostream* stream) { *stream << round_trip.name; }

class ForwardedStartRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ForwardedStartRoundTripTest, EncodesToTheBytesAndDecodesBack) {
  const RoundTripCase& round_trip = GetParam();
  // The encoder gives an optional, so a refusal also fails this comparison.
  EXPECT_EQ(EncodeForwardedStart(round_trip.start), round_trip.message);
  const auto decoded = DecodeForwardedStart(round_trip.message);
  // Decoding gives either a start or a rejection; the check comes first because std::get throws on
  // the other alternative.
  ASSERT_TRUE(std::holds_alternative<ForwardedStart>(decoded));
  EXPECT_EQ(std::get<ForwardedStart>(decoded), round_trip.start);
}

INSTANTIATE_TEST_SUITE_P(Starts, ForwardedStartRoundTripTest, testing::ValuesIn(kRoundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// |count| zero bytes: a working directory and count - 1 arguments, all empty.
Bytes Terminators(size_t count) { return Bytes(count, 0); }

// A message of exactly |size| bytes: a working directory of |size| - 1 letters.
Bytes MessageOfSize(size_t size) {
  // |size| must be at least 1, as the last letter is replaced by the terminator.
  Bytes message(size, 'x');
  message.back() = 0;
  return message;
}

struct RejectionCase {
  const char* name;
  Bytes message;
  ForwardedStartRejection rejection;
};

// Each message is meant to break one rule only. The oversized ones are terminated letters, and
// 16386 terminators make a working directory and 16385 arguments, one above the limit, in far less
// than 64 KiB. The malformed sequences are terminated too, and stand in the working directory in
// some cases and in an argument in others, so both are checked.
const RejectionCase kRejectionCases[] = {
    {"Empty", {}, ForwardedStartRejection::kEmpty},
    {"Unterminated", BytesOf("Z:\\pasta"), ForwardedStartRejection::kUnterminated},
    {"OneByteOver64KiB", MessageOfSize(65537), ForwardedStartRejection::kTooLarge},
    {"OneMiB", MessageOfSize(1 << 20), ForwardedStartRejection::kTooLarge},
    {"OneArgumentTooMany", Terminators(16386), ForwardedStartRejection::kTooManyArguments},
    {"OverlongSlash", Bytes{'a', 0, 0xC0, 0xAF, 0}, ForwardedStartRejection::kNotUtf8},
    {"EncodedSurrogate", Bytes{0xED, 0xA0, 0x80, 0}, ForwardedStartRejection::kNotUtf8},
    {"BeyondU10FFFF", Bytes{'a', 0, 0xF4, 0x90, 0x80, 0x80, 0}, ForwardedStartRejection::kNotUtf8},
    {"TruncatedSequence", Bytes{'a', 0, 'b', 0xC3, 0}, ForwardedStartRejection::kNotUtf8},
    {"StrayContinuationByte", Bytes{0x80, 0}, ForwardedStartRejection::kNotUtf8},
    {"ByteFF", Bytes{'a', 0, 0xFF, 0}, ForwardedStartRejection::kNotUtf8},
};

void PrintTo(const RejectionCase& rejection, std::ostream* stream) { *stream << rejection.name; }

class ForwardedStartRejectionTest : public testing::TestWithParam<RejectionCase> {};

TEST_P(ForwardedStartRejectionTest, IsRefusedWithItsReason) {
  const RejectionCase& rejection = GetParam();
  const auto decoded = DecodeForwardedStart(rejection.message);
  ASSERT_TRUE(std::holds_alternative<ForwardedStartRejection>(decoded));
  EXPECT_EQ(std::get<ForwardedStartRejection>(decoded), rejection.rejection);
}

INSTANTIATE_TEST_SUITE_P(Messages, ForwardedStartRejectionTest, testing::ValuesIn(kRejectionCases),
                         [](const testing::TestParamInfo<RejectionCase>& info) { return info.param.name; });

TEST(ForwardedStartBounds, TheLargestAcceptedMessages) {
  // The accepted side of the size limit: 65535 letters and the terminator make 65536 bytes, one
  // less than the refused case.
  const auto largest = DecodeForwardedStart(MessageOfSize(65536));
  ASSERT_TRUE(std::holds_alternative<ForwardedStart>(largest));
  EXPECT_EQ(std::get<ForwardedStart>(largest).working_directory.size(), 65535u);

  // One terminator ends the working directory and the other 16384 each end an empty argument, the
  // most that are accepted.
  const auto most_arguments = DecodeForwardedStart(Terminators(16385));
  ASSERT_TRUE(std::holds_alternative<ForwardedStart>(most_arguments));
  EXPECT_EQ(std::get<ForwardedStart>(most_arguments).arguments.size(), 16384u);

  // U+1F600 and U+FFFF are well-formed.
  const auto four_byte = DecodeForwardedStart(Bytes{0xF0, 0x9F, 0x98, 0x80, 0, 0xEF, 0xBF, 0xBF, 0});
  ASSERT_TRUE(std::holds_alternative<ForwardedStart>(four_byte));
}

TEST(ForwardedStartBounds, StartsTheReceiverWouldRefuseAreNotEncoded) {
  // The terminator counts towards the limit: 65535 letters fit exactly, and one more letter makes
  // 65537 bytes.
  EXPECT_EQ(EncodeForwardedStart({{}, std::string(65535, 'x')})->size(), 65536u);
  EXPECT_EQ(EncodeForwardedStart({{}, std::string(65536, 'x')}), std::nullopt);
  // The limit is on the whole message: either argument would fit alone, but together with the
  // directory they take 40001 + 40001 + 4 = 80006 bytes.
  EXPECT_EQ(EncodeForwardedStart({{std::string(40000, 'x'), std::string(40000, 'y')}, "C:\\"}), std::nullopt);
  // Only the count is too high here, since the message would be just 16386 bytes.
  EXPECT_EQ(EncodeForwardedStart({std::vector<std::string>(16385), ""}), std::nullopt);
  // A zero byte inside a text would read back as a separator: this argument would arrive as "a"
  // and "b", and the directory below as "C:" followed by an empty argument.
  EXPECT_EQ(EncodeForwardedStart({{std::string("a\0b", 3)}, ""}), std::nullopt);
  EXPECT_EQ(EncodeForwardedStart({{}, std::string("C:\0", 3)}), std::nullopt);
}

}  // namespace
