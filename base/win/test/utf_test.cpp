// The strict and the replacing conversions between UTF-8 and UTF-16. The expected bytes and units are
// written out by hand from the code points.
#include "base_win/utf.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct TextCase {
  // Also becomes the suffix of the generated test's name, so it must be unique in its table and
  // hold only letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::wstring utf16;
  std::string utf8;
};

// Valid in both encodings, so each direction gives the other column.
const TextCase kValidCases[] = {
    {"Empty", L"", ""},
    {"Ascii", L"abc", "abc"},
    {"TwoByteSequence", L"n\x00E3o", "n\xC3\xA3o"},
    {"ThreeByteSequence", L"\x20AC", "\xE2\x82\xAC"},
    {"SurrogatePair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"EmbeddedNul", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
};

// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of the raw members.
void PrintTo(const TextCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class ValidTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ValidTextTest, ConvertsBothWaysExactly) {
  EXPECT_EQ(Utf8FromUtf16(GetParam().utf16), std::optional<std::string>(GetParam().utf8));
  EXPECT_EQ(Utf16FromUtf8(GetParam().utf8), std::optional<std::wstring>(GetParam().utf16));
  // On valid input the replacing conversion must agree with the strict one: nothing may turn into
  // U+FFFD.
  EXPECT_EQ(Utf16FromUtf8Replacing(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Texts, ValidTextTest, testing::ValuesIn(kValidCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(Utf8FromUtf16Test, UnpairedSurrogatesGiveNothing) {
  // A high surrogate followed by a letter, a low one alone, and a high one that ends the text. The
  // first literal is split because a hex escape takes every hex digit after it: the b would
  // otherwise join \xD800.
  for (const std::wstring& invalid : {std::wstring(L"a\xD800" L"b"), std::wstring(L"\xDC00"),
                                      std::wstring(L"x\xD83D")}) {
    EXPECT_EQ(Utf8FromUtf16(invalid), std::nullopt) << testing::PrintToString(invalid);
  }
}

struct InvalidUtf8Case {
  const char* name;
  std::string bytes;
  // What the replacing conversion shows instead.
  std::wstring replaced;
};

// 0x80 continues a sequence that nothing began, 0xC3 announces a second byte that never comes, and
// 0xFF occurs nowhere in UTF-8. Each costs exactly one U+FFFD, and its valid neighbours stay.
const InvalidUtf8Case kInvalidUtf8Cases[] = {
    {"LoneContinuationByte", "a\x80" "b", L"a\xFFFD" L"b"},
    {"TruncatedSequence", "a\xC3", L"a\xFFFD"},
    {"ByteThatNeverStartsASequence", "\xFF" "z", L"\xFFFD" L"z"},
};

void PrintTo(const InvalidUtf8Case& test_case, std::ostream* stream) { *stream << test_case.name; }

class InvalidUtf8Test : public testing::TestWithParam<InvalidUtf8Case> {};

TEST_P(InvalidUtf8Test, StrictGivesNothingAtTheMeasuringStepAndReplacingShowsTheRest) {
  // Starts at the other value, so the check below passes only if the call really wrote kMeasuring.
  ConversionStop stop = ConversionStop::kConverting;
  EXPECT_EQ(Utf16FromUtf8(GetParam().bytes, &stop), std::nullopt);
  EXPECT_EQ(stop, ConversionStop::kMeasuring);
  EXPECT_EQ(Utf16FromUtf8Replacing(GetParam().bytes), GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(Bytes, InvalidUtf8Test, testing::ValuesIn(kInvalidUtf8Cases),
                         [](const testing::TestParamInfo<InvalidUtf8Case>& info) { return info.param.name; });

}  // namespace
