/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Two tables drive the
 * parameterized tests for results that are returned. The directions differ on malformed input:
 * NarrowFromWide gives an empty string, while WideFromNarrow throws, so its failures have tests of
 * their own.
 */
#include "text_conversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

struct NarrowCase {
  const char* name;
  const wchar_t* wide;
  std::string narrow;
};

// The UTF-8 bytes are written out from the code points by hand.
const NarrowCase kNarrowCases[] = {
    {"Null", nullptr, ""},
    {"Empty", L"", ""},
    {"Nao", L"n\x00E3o", "n\xC3\xA3o"},
    {"SurrogatePair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"UnpairedHighSurrogate", L"a\xD800" L"b", ""},
    {"UnpairedLowSurrogate", L"\xDC00", ""},
};

void PrintTo(const NarrowCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class NarrowFromWideTest : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowFromWideTest, GivesTheUtf8TextOrNothing) {
  EXPECT_EQ(NarrowFromWide(GetParam().wide), GetParam().narrow);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, NarrowFromWideTest, testing::ValuesIn(kNarrowCases),
                         [](const testing::TestParamInfo<NarrowCase>& info) { return info.param.name; });

struct WideCase {
  const char* name;
  std::string narrow;
  std::wstring wide;
};

// The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. The
// embedded NUL needs the explicit length 3, since a plain literal would end at "a".
const WideCase kWideCases[] = {
    {"Empty", "", L""},
    {"Nao", "n\xC3\xA3o", L"n\x00E3o"},
    {"SurrogatePair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    {"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
};

void PrintTo(const WideCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class WideFromNarrowTest : public testing::TestWithParam<WideCase> {};

TEST_P(WideFromNarrowTest, GivesExactlyTheUtf16Units) {
  EXPECT_EQ(WideFromNarrow(GetParam().narrow), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(Texts, WideFromNarrowTest, testing::ValuesIn(kWideCases),
                         [](const testing::TestParamInfo<WideCase>& info) { return info.param.name; });

// Bytes that are not UTF-8: a lone continuation byte, a sequence cut short, an encoded surrogate.
const char* const kInvalidUtf8[] = {"\x80", "a\xC3", "\xED\xA0\x80"};

TEST(WideFromNarrowFailureTest, InvalidUtf8ThrowsTheMeasuringText) {
  for (const char* invalid : kInvalidUtf8) {
    try {
      WideFromNarrow(invalid);
      // Records the failure without throwing, so the remaining inputs still run.
      ADD_FAILURE() << "no exception for " << testing::PrintToString(invalid);
    } catch (const char* message) {
      EXPECT_STREQ(message, "Não é possível obter o comprimento da string de resultado ao converter.");
    }
  }
}

// MEM_RELEASE demands a size of 0 and the base address that VirtualAlloc returned.
struct VirtualMemoryFreer {
  void operator()(void* memory) const { VirtualFree(memory, 0, MEM_RELEASE); }
};

TEST(WideFromNarrowFailureTest, InputLongerThanAnIntCanCountThrowsOverflow) {
  // 2^31 readable bytes; the system hands out zeroed pages only once they are touched, and the length
  // is refused before any byte is read.
  constexpr size_t kLength = size_t{1} << 31;
  // 2^31 is 2147483648, one more than the largest int, 2147483647.
  const std::unique_ptr<void, VirtualMemoryFreer> memory(
      VirtualAlloc(nullptr, kLength, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY));
  ASSERT_NE(memory, nullptr);
  try {
    // The explicit length keeps string_view from searching the memory for a terminator.
    WideFromNarrow(std::string_view(static_cast<const char*>(memory.get()), kLength));
    ADD_FAILURE() << "no exception";
  } catch (const std::overflow_error& error) {
    EXPECT_STREQ(error.what(), "String de entrada muito longa: size_t-length não cabe no int.");
  }
}

}  // namespace
