// The standard message and method codecs against encodings written out by hand from the format
// (type byte, little-endian content, sizes in 1, 3 or 5 bytes, 4- and 8-byte alignment counted
// from the start of the message) and against a few produced by an independent encoder.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"
#include "support/recording_result.h"

// g++ sees free() given what operator new returned; in the replacements below that pairing is
// the design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Records the largest single request to operator new, so that a test can show that a decoder
// given a few bytes does not allocate what those bytes claim.
namespace {
// The largest request and not a sum, so many small allocations do not hide one big one. It is
// atomic because operator new can run on several threads at once.
std::atomic<size_t> largest_allocation{0};
}  // namespace

// Replaces the global allocator for the whole test program, so allocations inside the codecs and
// the standard library are measured too. The default array form forwards to this one and is
// therefore covered.
void* operator new(std::size_t size) {
  size_t largest = largest_allocation.load();
  // When the exchange fails, it loads the current value into the local variable. The loop then
  // goes on only if this request is still the larger one, so a bigger value stored by another
  // thread is never overwritten by a smaller one.
  while (size > largest && !largest_allocation.compare_exchange_weak(largest, size)) {
  }
  // malloc(0) may return null, which would look like a lack of memory; asking for one byte gives a
  // distinct block as operator new must.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // Forwards to the throwing form, so these requests are recorded as well and come from malloc
    // like the others.
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Blocks come from malloc in the replacements above, so the matching deletes have to use free. The
// forms must be replaced together; mixing one of them with the library's own would pair different
// allocators.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace flutter {
namespace {

using testing::Answer;
using testing::RecordingResult;

// Turns the notation of the test tables into bytes, ignoring the spaces: "03 fe" becomes the
// digits 03fe and then 0x03, 0xfe. Text without digits gives an empty message, which several
// tables use as input.
std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  // Two digits are taken at a time. The condition is written as i + 1 < size so that it does not
  // underflow for an empty string.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The reverse of Bytes, used so that a failed comparison prints both messages as readable hex. A
// space goes before each byte except the first, which matches the spelling in the tables.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

const StandardMessageCodec& MessageCodec() { return StandardMessageCodec::GetInstance(); }
const StandardMethodCodec& MethodCodec() { return StandardMethodCodec::GetInstance(); }

// Null means that the message was rejected; a decoded null is a non-null pointer to a value
// holding null.
std::unique_ptr<EncodableValue> DecodeMessage(const std::vector<uint8_t>& bytes) {
  return MessageCodec().DecodeMessage(bytes.data(), bytes.size());
}


// Gives what the result object was told, or nothing if the envelope was rejected. Along the way it
// checks the rule that holds for both outcomes: an accepted envelope reaches the result exactly
// once, a rejected one not at all.
std::optional<Answer> DecodeEnvelope(const std::vector<uint8_t>& bytes) {
  Answer answer;
  RecordingResult result(&answer);
  if (!MethodCodec().DecodeAndProcessResponseEnvelope(bytes.data(), bytes.size(), &result)) {
    // A result that had been called before the error was noticed would already have delivered part
    // of a broken answer.
    EXPECT_EQ(answer.calls, 0) << "a rejected envelope reached the result";
    return std::nullopt;
  }
  EXPECT_EQ(answer.calls, 1);
  return answer;
}

struct ValueCase {
  const char* name;
  EncodableValue value;
  // The full message in the notation that Bytes reads, starting with the type byte.
  const char* hex;
};

// Each case encodes to exactly these bytes and decodes back to the value.
std::vector<ValueCase> ValueCases() {
  // Listed in a different order from the one in which the map keeps them: null, then the int32,
  // then the string. The expected bytes below follow the map.
  EncodableMap mixed_keys{{EncodableValue("a"), EncodableValue(1)},
                          {EncodableValue(int32_t{2}), EncodableValue()},
                          {EncodableValue(), EncodableValue(true)}};
  EncodableMap string_keys;
  // Unsorted on purpose. Byte order puts B (0x42) before a (0x61), ab between a and b, and the
  // two-byte letter starting with 0xc3 last; comparing the bytes as signed numbers would move that
  // one to the front.
  for (const char* key : {"subject", "b", "B", "ab", "\xc3\xa9", "a"}) {
    string_keys[EncodableValue(key)] = EncodableValue();
  }

  // Padding can be checked by counting offsets. A lone float64 has its type byte at 0, so seven
  // zeros bring it to 8. An int32 list has type and size at 0 and 1, so two zeros bring it to 4,
  // and they are written even when the list is empty. In the list holding "ab" and a float64,
  // seven bytes come before the number, so one zero is enough.
  return {
      {"null", EncodableValue(), "00"},
      {"true", EncodableValue(true), "01"},
      {"false", EncodableValue(false), "02"},
      {"int32", EncodableValue(int32_t{-2}), "03 fe ff ff ff"},
      {"int32 max", EncodableValue(std::numeric_limits<int32_t>::max()), "03 ff ff ff 7f"},
      // The alternative decides the tag, not the magnitude; a scalar int64 is not aligned.
      {"small int64", EncodableValue(int64_t{1}), "04 01 00 00 00 00 00 00 00"},
      {"int64", EncodableValue(int64_t{0x0102030405060708}), "04 08 07 06 05 04 03 02 01"},
      {"float64", EncodableValue(1.0), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f"},
      {"negative float64", EncodableValue(-2.5), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 04 c0"},
      {"negative zero", EncodableValue(-0.0), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80"},
      {"infinity", EncodableValue(std::numeric_limits<double>::infinity()),
       "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 7f"},
      {"string", EncodableValue("hello"), "07 05 68 65 6c 6c 6f"},
      {"empty string", EncodableValue(""), "07 00"},
      {"UTF-8 string", EncodableValue("\xc3\xa9"), "07 02 c3 a9"},
      {"byte list", EncodableValue(std::vector<uint8_t>{1, 2, 0xff}), "08 03 01 02 ff"},
      {"int32 list", EncodableValue(std::vector<int32_t>{1, -1}), "09 02 00 00 01 00 00 00 ff ff ff ff"},
      {"empty int32 list", EncodableValue(std::vector<int32_t>{}), "09 00 00 00"},
      {"int64 list", EncodableValue(std::vector<int64_t>{-2}), "0a 01 00 00 00 00 00 00 fe ff ff ff ff ff ff ff"},
      {"float64 list", EncodableValue(std::vector<double>{1.0, 0.5}),
       "0b 02 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 e0 3f"},
      {"float32 list", EncodableValue(std::vector<float>{1.0f, -0.25f}), "0e 02 00 00 00 00 80 3f 00 00 80 be"},
      {"list", EncodableValue(EncodableList{EncodableValue(1), EncodableValue("a")}), "0c 02 03 01 00 00 00 07 01 61"},
      {"empty map", EncodableValue(EncodableMap{}), "0d 00"},
      // Alignment counts from the start of the message, not of the enclosing list or map.
      {"float64 after a string in a list", EncodableValue(EncodableList{EncodableValue("ab"), EncodableValue(1.0)}),
       "0c 02 07 02 61 62 06 00 00 00 00 00 00 00 f0 3f"},
      {"int32 list after a bool in a list",
       EncodableValue(EncodableList{EncodableValue(true), EncodableValue(std::vector<int32_t>{7})}),
       "0c 02 01 09 01 00 00 00 07 00 00 00"},
      {"float64 list as a map value",
       EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(std::vector<double>{2.0})}}),
       "0d 01 07 01 78 0b 01 00 00 00 00 00 00 00 00 40"},
      // Keys go out in the map's order: by alternative (null, int32, ..., string), strings byte-wise.
      {"map keys of several alternatives", EncodableValue(mixed_keys),
       "0d 03 00 01 03 02 00 00 00 00 07 01 61 03 01 00 00 00"},
      {"map string keys in byte order", EncodableValue(string_keys),
       "0d 06 07 01 42 00 07 01 61 00 07 02 61 62 00 07 01 62 00 07 07 73 75 62 6a 65 63 74 00 07 02 c3 a9 00"},
      // From an independent encoder.
      {"nested",
       EncodableValue(EncodableList{
           EncodableValue(true), EncodableValue("\xc3\xa9"),
           EncodableValue(EncodableMap{
               {EncodableValue("a"),
                EncodableValue(EncodableList{EncodableValue(1.5), EncodableValue(std::vector<int64_t>{-2}),
                                             EncodableValue(std::vector<float>{0.25f})})},
               {EncodableValue("b"),
                EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(std::vector<int32_t>{7, 8})}})}}),
           EncodableValue(std::vector<uint8_t>{9}), EncodableValue(int64_t{-7}), EncodableValue()}),
       "0c 06 01 07 02 c3 a9 0d 02 07 01 61 0c 03 06 00 00 00 00 00 00 00 f8 3f "
       "0a 01 00 00 00 00 00 00 fe ff ff ff ff ff ff ff 0e 01 00 00 00 00 80 3e "
       "07 01 62 0d 01 07 01 6b 09 02 00 00 07 00 00 00 08 00 00 00 08 01 09 04 f9 ff ff ff ff ff ff ff 00"},
  };
}

TEST(StandardMessageCodecTest, EncodesAndDecodesEachTypeByteExactly) {
  for (const ValueCase& c : ValueCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(*MessageCodec().EncodeMessage(c.value)), Hex(Bytes(c.hex)));
    // Decodes the bytes from the table and not the encoder's output, so that an error made the
    // same way in both directions cannot cancel itself out.
    std::unique_ptr<EncodableValue> decoded = DecodeMessage(Bytes(c.hex));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, c.value);
  }
}

// Kept apart from the shared table because NaN is not equal to itself: the comparison of the
// decoded value with the original would fail even when both are right.
TEST(StandardMessageCodecTest, EncodesNotANumberAndReadsItBack) {
  const std::vector<uint8_t> bytes = Bytes("06 00 00 00 00 00 00 00 00 00 00 00 00 00 f8 7f");
  EXPECT_EQ(Hex(*MessageCodec().EncodeMessage(EncodableValue(std::nan("")))), Hex(bytes));
  std::unique_ptr<EncodableValue> decoded = DecodeMessage(bytes);
  ASSERT_NE(decoded, nullptr);
  // Must stop the test if it fails, because std::get on a different alternative throws.
  ASSERT_TRUE(std::holds_alternative<double>(*decoded));
  EXPECT_TRUE(std::isnan(std::get<double>(*decoded)));
}

// Sizes below 254 take one byte, up to 65535 the byte 254 and a uint16, above it 255 and a uint32.
TEST(StandardMessageCodecTest, WritesSizesAtTheirBoundaries) {
  // The multi-byte sizes are little-endian: 254 is fe followed by fe 00, and 70000, which is
  // 0x11170, is ff followed by 70 11 01 00. Since 254 and 255 are used as markers, 253 is the
  // largest size that fits in a single byte.
  const struct {
    size_t size;
    const char* prefix;
  } cases[] = {{0, "00"},
               {253, "fd"},
               {254, "fe fe 00"},
               {65535, "fe ff ff"},
               {65536, "ff 00 00 01 00"},
               {70000, "ff 70 11 01 00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text(c.size, 'x');
    const EncodableList nulls(c.size);
    // Both values consist of one-byte units: the letter x in the string, and a null, encoded as
    // 00, in the list. The expected message is therefore the type byte, the size and then the unit
    // repeated, although the list's size counts elements and the string's counts bytes.
    for (const auto& [value, tag, element] : {std::tuple{EncodableValue(text), "07", uint8_t{'x'}},
                                              std::tuple{EncodableValue(nulls), "0c", uint8_t{0}}}) {
      std::vector<uint8_t> expected = Bytes(std::string(tag) + c.prefix);
      expected.resize(expected.size() + c.size, element);
      std::unique_ptr<std::vector<uint8_t>> bytes = MessageCodec().EncodeMessage(value);
      // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both messages on failure, up to
      // 70000 bytes each. The 24 characters shown are the first eight bytes, enough to see the
      // size prefix.
      EXPECT_TRUE(*bytes == expected) << "tag " << tag << ": " << Hex(*bytes).substr(0, 24);
      std::unique_ptr<EncodableValue> decoded = DecodeMessage(expected);
      ASSERT_NE(decoded, nullptr);
      EXPECT_TRUE(*decoded == value) << "tag " << tag;
    }
  }
}

// Forms that no encoder here writes but that are well formed.
TEST(StandardMessageCodecTest, AcceptsLongSizeFormsNonZeroPaddingAndUnorderedMaps) {
  // These go through the decoder only, since encoding the values again would give the shorter or
  // sorted form. The size 5 may be spelled fe 05 00, the content of padding bytes is not looked
  // at, and entries are put into a sorted map whatever their order.
  const struct {
    const char* name;
    const char* hex;
    EncodableValue value;
  } cases[] = {
      {"uint16 size for 5", "07 fe 05 00 68 65 6c 6c 6f", EncodableValue("hello")},
      {"uint32 size for 1", "08 ff 01 00 00 00 2a", EncodableValue(std::vector<uint8_t>{42})},
      {"padding of ones", "06 ff ff ff ff ff ff ff 00 00 00 00 00 00 f0 3f", EncodableValue(1.0)},
      {"keys out of order", "0d 02 07 01 62 03 02 00 00 00 07 01 61 03 01 00 00 00",
       EncodableValue(
           EncodableMap{{EncodableValue("a"), EncodableValue(1)}, {EncodableValue("b"), EncodableValue(2)}})},
      {"repeated key: the later entry wins", "0d 02 07 01 61 03 01 00 00 00 07 01 61 03 02 00 00 00",
       EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(2)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EncodableValue> decoded = DecodeMessage(Bytes(c.hex));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, c.value);
  }
}

TEST(StandardMessageCodecTest, RejectsMalformedInputWithoutAllocatingWhatItClaims) {
  // Two kinds of damage: messages whose structure is wrong, such as an unsupported type or bytes
  // left over, and messages whose size exceeds what follows. For lists and maps the claim can be
  // refused early, as each element takes at least one byte and only three remain after the size.
  const struct {
    const char* name;
    const char* hex;
  } cases[] = {
      {"empty", ""},
      {"large integer", "05 02 31 30"},
      {"unknown type 15", "0f"},
      {"unknown type 255", "ff"},
      {"trailing byte after null", "00 00"},
      {"trailing byte after a string", "07 01 61 00"},
      {"size prefix cut", "07 fe 01"},
      {"string claiming 4 GiB", "07 ff ff ff ff ff 61"},
      {"byte list claiming 64 KiB", "08 fe ff ff 01 02"},
      {"int32 list claiming 4 G elements", "09 ff ff ff ff ff 00 00 00 00 00 00 00"},
      {"int64 list claiming 4 G elements", "0a ff ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00"},
      {"float64 list claiming 4 G elements", "0b ff ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00"},
      {"float32 list claiming 4 G elements", "0e ff ff ff ff ff 00 00 00 00 00 00 00"},
      {"list claiming 4 G elements", "0c ff ff ff ff ff 00 00 00"},
      {"map claiming 4 G entries", "0d ff ff ff ff ff 00 00 00"},
      {"int32 list one element short", "09 02 00 00 01 00 00 00"},
      {"map missing its last value", "0d 01 07 01 61"},
      {"large integer inside a list", "0c 02 00 05 01 31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.hex);
    // Reset after the input has been built, so that just the decoding below is measured.
    largest_allocation = 0;
    EXPECT_EQ(DecodeMessage(bytes), nullptr);
    // The limit leaves room for small bookkeeping but is far below the smallest exaggerated claim
    // in the table, 65535 bytes. A decoder that reserved memory before comparing the size with the
    // remaining bytes would exceed it.
    EXPECT_LT(largest_allocation.load(), 1024u);
  }
}

// Builds lists of one element around an innermost empty list. Depth 3 gives 0c 01 0c 01 0c 00, so
// the depth counts the empty list as well. The loop starts at 1 because that last list is added
// separately.
std::vector<uint8_t> NestedLists(int depth) {
  std::vector<uint8_t> bytes;
  for (int i = 1; i < depth; ++i) bytes.insert(bytes.end(), {0x0c, 0x01});
  bytes.insert(bytes.end(), {0x0c, 0x00});
  return bytes;
}

TEST(StandardMessageCodecTest, LimitsNestingDepth) {
  const int limit = StandardCodecSerializer::kMaxNestingDepth;
  // The limit itself is still allowed and one level more is refused, which pins down the boundary
  // from both sides.
  EXPECT_NE(DecodeMessage(NestedLists(limit)), nullptr);
  EXPECT_EQ(DecodeMessage(NestedLists(limit + 1)), nullptr);
  // Two million bytes of well-formed nesting: a decoder that recursed without a limit would use up
  // the stack here instead of returning null.
  EXPECT_EQ(DecodeMessage(NestedLists(1000000)), nullptr);
  // Maps count as well: a map holding the deepest list as its key.
  std::vector<uint8_t> in_map = {0x0d, 0x01};
  // The lists alone are just within the limit, as checked above, so the map around them is what
  // makes the depth one too many.
  const std::vector<uint8_t> lists = NestedLists(limit);
  in_map.insert(in_map.end(), lists.begin(), lists.end());
  // The null that serves as the key's value. Without it the message would be cut short and would
  // be rejected for that reason, proving nothing about the depth.
  in_map.push_back(0x00);
  EXPECT_EQ(DecodeMessage(in_map), nullptr);
}

TEST(StandardMessageCodecTest, RoundTripsNestedValues) {
  // Uses unusual keys, a list and an int64, together with a 300-byte string and a 70000-byte list,
  // so that the two longer size forms occur inside a nested value. The bytes themselves are not
  // checked here, only that decoding undoes encoding.
  EncodableMap inner{
      {EncodableValue(EncodableList{EncodableValue(1), EncodableValue(2.5)}), EncodableValue("list key")},
      {EncodableValue(int64_t{-1}), EncodableValue(std::vector<float>{1.5f})},
      {EncodableValue(std::string(300, 'k')), EncodableValue(std::vector<uint8_t>(70000, 7))}};
  // The second value uses the whole map as a key and repeats it 254 times in a list, the first
  // count that needs the three-byte size. With about 70000 bytes in each copy, the message comes
  // to roughly 18 million bytes, at constantly shifting offsets for the aligned types.
  const EncodableValue values[] = {
      EncodableValue(
          EncodableList{EncodableValue(inner), EncodableValue(std::vector<double>(3, 0.1)), EncodableValue(false)}),
      EncodableValue(EncodableMap{{EncodableValue(inner), EncodableValue(EncodableList(254, EncodableValue(inner)))}}),
  };
  for (const EncodableValue& value : values) {
    std::unique_ptr<std::vector<uint8_t>> bytes = MessageCodec().EncodeMessage(value);
    std::unique_ptr<EncodableValue> decoded = DecodeMessage(*bytes);
    ASSERT_NE(decoded, nullptr);
    // EXPECT_TRUE keeps a failure from printing these very large values.
    EXPECT_TRUE(*decoded == value);
  }
}

// --- Method calls and envelopes ----------------------------------------------------------------

const char kCallHex[] =
    "07 0e 67 65 74 43 65 72 74 69 66 69 63 61 74 65 0d 02 07 08 70 61 73 73 77 6f 72 64 07 02 70 77 07 04 70 61 74 68 "
    "07 0a 2f 74 6d 70 2f 61 2e 70 66 78";

// Written with path first, but the map sorts password before it, because s comes before t at the
// third letter. The expected call above has them in that sorted order.
EncodableMap CallArguments() {
  return {{EncodableValue("path"), EncodableValue("/tmp/a.pfx")}, {EncodableValue("password"), EncodableValue("pw")}};
}

TEST(StandardMethodCodecTest, EncodesAndDecodesMethodCalls) {
  const struct {
    const char* name;
    std::string method;
    // Nothing here stands for a call without arguments. It is encoded as a null value, the final
    // 00 in "07 01 6d 00", and that null is read back as a missing argument, not as a value.
    std::optional<EncodableValue> arguments;
    const char* hex;
  } cases[] = {
      {"map arguments (independent encoder)", "getCertificate", EncodableValue(CallArguments()), kCallHex},
      {"no arguments", "m", std::nullopt, "07 01 6d 00"},
      {"float64 argument aligned from the message start", "m", EncodableValue(1.0),
       "07 01 6d 06 00 00 00 00 00 00 00 00 00 00 f0 3f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call takes ownership of its arguments, so it is given a copy and the table's value
    // remains for the comparison below.
    const MethodCall<EncodableValue> call(c.method,
                                          c.arguments ? std::make_unique<EncodableValue>(*c.arguments) : nullptr);
    EXPECT_EQ(Hex(*MethodCodec().EncodeMethodCall(call)), Hex(Bytes(c.hex)));
    const std::vector<uint8_t> bytes = Bytes(c.hex);
    std::unique_ptr<MethodCall<EncodableValue>> decoded = MethodCodec().DecodeMethodCall(bytes.data(), bytes.size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->method_name(), c.method);
    EXPECT_EQ(decoded->arguments() != nullptr, c.arguments.has_value());
    // The check before this one does not stop the test, so both sides are tested again here to
    // avoid following a null pointer.
    if (c.arguments && decoded->arguments()) {
      EXPECT_EQ(*decoded->arguments(), *c.arguments);
    }
  }
}

TEST(StandardMethodCodecTest, RejectsMalformedMethodCalls) {
  // A byte list with the same content as a valid name is refused, since the type byte decides. A
  // missing arguments value is an error too and differs from an explicit null: "07 01 6d" is
  // rejected while "07 01 6d 00" is a complete call.
  const struct {
    const char* name;
    const char* hex;
  } cases[] = {
      {"empty", ""},
      {"name is not a string", "03 01 00 00 00 00"},
      {"name is a byte list", "08 01 6d 00"},
      {"no arguments value", "07 01 6d"},
      {"trailing byte", "07 01 6d 00 00"},
      {"large integer argument", "07 01 6d 05 01 31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.hex);
    EXPECT_EQ(MethodCodec().DecodeMethodCall(bytes.data(), bytes.size()), nullptr);
  }
}

TEST(StandardMethodCodecTest, EncodesEnvelopes) {
  // Named variables and not temporaries, because the envelope functions take the address of the
  // value.
  const EncodableValue text("ok");
  const EncodableValue one(1.0);
  const EncodableValue details(int32_t{5});
  // The envelopes are encoded while the table is being built. A success without a value still ends
  // in 00 for null, and so does an error without details. In the float64 case the envelope byte
  // counts towards alignment: the type byte is at offset 1, so six zeros follow it.
  const struct {
    const char* name;
    std::unique_ptr<std::vector<uint8_t>> bytes;
    const char* hex;
  } cases[] = {
      {"success with a value", MethodCodec().EncodeSuccessEnvelope(&text), "00 07 02 6f 6b"},
      {"success without a value", MethodCodec().EncodeSuccessEnvelope(), "00 00"},
      {"success with a float64", MethodCodec().EncodeSuccessEnvelope(&one),
       "00 06 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f"},
      {"error", MethodCodec().EncodeErrorEnvelope("bad", "msg"), "01 07 03 62 61 64 07 03 6d 73 67 00"},
      {"error with an empty message and details", MethodCodec().EncodeErrorEnvelope("bad", "", &details),
       "01 07 03 62 61 64 07 00 03 05 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(*c.bytes), Hex(Bytes(c.hex)));
  }
}

TEST(StandardMethodCodecTest, DecodesEnvelopesIntoTheResult) {
  // Builds the expected record of one successful call; the final 1 is the number of calls, so an
  // answer delivered twice compares unequal.
  const auto success = [](std::optional<EncodableValue> value) {
    return Answer{Answer::kSuccess, std::move(value), "", "", 1};
  };
  const auto error = [](std::string code, std::string message, std::optional<EncodableValue> details) {
    return Answer{Answer::kError, std::move(details), std::move(code), std::move(message), 1};
  };
  // An empty envelope is a valid answer and means not implemented. A null success value and null
  // details arrive as no value, and a null message as an empty one. An error may carry a fourth
  // value, the stack trace, which has to be a string or null and does not appear in the recorded
  // answer.
  const struct {
    const char* name;
    const char* hex;
    std::optional<Answer> answer;  // none: rejected
  } cases[] = {
      {"empty answer", "", Answer{Answer::kNotImplemented, std::nullopt, "", "", 1}},
      {"success with a value", "00 07 02 6f 6b", success(EncodableValue("ok"))},
      {"success with null", "00 00", success(std::nullopt)},
      {"success with a float64", "00 06 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f", success(EncodableValue(1.0))},
      {"error", "01 07 03 62 61 64 07 03 6d 73 67 00", error("bad", "msg", std::nullopt)},
      {"error with details", "01 07 03 62 61 64 07 00 03 05 00 00 00", error("bad", "", EncodableValue(5))},
      {"error with a null message", "01 07 03 62 61 64 00 00", error("bad", "", std::nullopt)},
      {"error with a stack trace", "01 07 03 62 61 64 07 03 6d 73 67 00 07 02 61 74",
       error("bad", "msg", std::nullopt)},
      {"error with a null stack trace", "01 07 03 62 61 64 07 03 6d 73 67 00 00", error("bad", "msg", std::nullopt)},
      {"unknown envelope", "02 00", std::nullopt},
      {"success without a value", "00", std::nullopt},
      {"trailing byte after success", "00 00 00", std::nullopt},
      {"code is not a string", "01 00 07 00 00", std::nullopt},
      {"message is not a string", "01 07 01 65 03 01 00 00 00 00", std::nullopt},
      {"no details", "01 07 01 65 07 00", std::nullopt},
      {"stack trace is not a string", "01 07 01 65 07 00 00 03 01 00 00 00", std::nullopt},
      {"trailing byte after the stack trace", "01 07 01 65 07 00 00 07 00 00", std::nullopt},
      {"large integer as success value", "00 05 01 31", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Answer> answer = DecodeEnvelope(Bytes(c.hex));
    // Stops the test on a mismatch, as the lines below read the expected answer whenever there is
    // an actual one.
    ASSERT_EQ(answer.has_value(), c.answer.has_value());
    if (answer) {
      EXPECT_TRUE(*answer == *c.answer);
    }
  }
}

// The format is self-delimiting, so no proper prefix of these is well formed (an error envelope
// without a stack trace would be a prefix of one with it, so none here carries one).
TEST(StandardCodecTest, RejectsEveryTruncation) {
  std::vector<std::vector<uint8_t>> messages;
  for (const ValueCase& c : ValueCases()) {
    messages.push_back(Bytes(c.hex));
  }
  // Adds lists of nulls whose sizes need three and five bytes, so that cuts also fall inside the
  // longer size forms.
  for (size_t size : {254, 65536}) {
    messages.push_back(*MessageCodec().EncodeMessage(EncodableValue(EncodableList(size))));
  }
  for (const std::vector<uint8_t>& message : messages) {
    // The whole message has to decode first; otherwise the rejections below would say nothing
    // about the cutting.
    ASSERT_NE(MessageCodec().DecodeMessage(message.data(), message.size()), nullptr) << Hex(message);
    for (size_t size = 0; size < message.size(); ++size) {
      // The bytes beyond the given size are still there in memory and are the right ones, so a
      // decoder that read past the size would succeed and be noticed. ASSERT ends the test at the
      // first such case, which avoids tens of thousands of failures for the longest message.
      ASSERT_EQ(MessageCodec().DecodeMessage(message.data(), size), nullptr) << Hex(message) << " cut to " << size;
    }
  }

  const std::vector<uint8_t> call = Bytes(kCallHex);
  ASSERT_NE(MethodCodec().DecodeMethodCall(call.data(), call.size()), nullptr);
  for (size_t size = 0; size < call.size(); ++size) {
    EXPECT_EQ(MethodCodec().DecodeMethodCall(call.data(), size), nullptr) << "call cut to " << size;
  }

  // The third envelope is an error whose details are a list holding an int32 list. Its number
  // starts at offset 16, after one padding byte, so the cuts also hit padding and nested content.
  for (const char* hex : {"00 07 02 6f 6b", "00 06 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f",
                          "01 07 03 62 61 64 07 03 6d 73 67 0c 01 09 01 00 07 00 00 00"}) {
    const std::vector<uint8_t> envelope = Bytes(hex);
    ASSERT_TRUE(DecodeEnvelope(envelope).has_value()) << hex;
    // Starts at 1, unlike the loops above, because an envelope of no bytes is accepted as not
    // implemented.
    for (size_t size = 1; size < envelope.size(); ++size) {
      std::vector<uint8_t> cut(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_FALSE(DecodeEnvelope(cut).has_value()) << hex << " cut to " << size;
    }
  }
}

TEST(StandardCodecTest, SharesOneCodecPerSerializer) {
  // Static, so that it outlives the test: the codec obtained for it below is handed out by
  // reference and may go on referring to its serializer.
  static const StandardCodecSerializer other;
  // Compares addresses: leaving out the serializer, passing null and passing the shared instance
  // must not create separate codecs, while a different serializer object must get its own.
  EXPECT_EQ(&StandardMethodCodec::GetInstance(),
            &StandardMethodCodec::GetInstance(&StandardCodecSerializer::GetInstance()));
  EXPECT_EQ(&StandardMessageCodec::GetInstance(), &StandardMessageCodec::GetInstance(nullptr));
  EXPECT_NE(&StandardMethodCodec::GetInstance(&other), &StandardMethodCodec::GetInstance());
}

}  // namespace
}  // namespace flutter
