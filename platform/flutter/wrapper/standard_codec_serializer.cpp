/*
 * Turns an EncodableValue into the standard codec's bytes and back. Each value is a type byte
 * followed by its content, and lists and maps nest further values by recursion. Writing visits the
 * variant, while reading switches on the type byte and gives an empty optional for malformed
 * input. Both sides count alignment from the start of the whole message, so they have to add and
 * skip padding at exactly the same places.
 */
#include "flutter/standard_codec_serializer.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "byte_streams.h"

namespace flutter {

namespace {

// The type byte before each value.
enum Type : uint8_t {
  // These numbers are the wire format shared with the Dart side, so they must not be renumbered.
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,  // a hexadecimal text; no alternative holds it, so it never decodes
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Sizes below this take one byte; this byte announces a uint16, the next one a uint32.
constexpr uint8_t kSizeUint16 = 254;
constexpr uint8_t kSizeUint32 = 255;

// In bytes, 200 becomes C8, 254 becomes FE FE 00 and 70000 becomes FF 70 11 01 00. The value 254
// itself needs the longer form because its single byte is the marker.
void WriteSize(size_t size, ByteStreamWriter* stream) {
  if (size < kSizeUint16) {
    stream->WriteScalar(static_cast<uint8_t>(size));
  } else if (size <= std::numeric_limits<uint16_t>::max()) {
    stream->WriteScalar(kSizeUint16);
    stream->WriteScalar(static_cast<uint16_t>(size));
  } else if (size <= std::numeric_limits<uint32_t>::max()) {
    stream->WriteScalar(kSizeUint32);
    stream->WriteScalar(static_cast<uint32_t>(size));
  } else {
    throw std::length_error("the standard codec cannot express more than 2^32 - 1 elements");
  }
}

// Accepts the longer forms for small sizes too: the format does not forbid them.
std::optional<size_t> ReadSize(ByteStreamReader* stream) {
  uint8_t first = 0;
  if (!stream->ReadScalar(&first)) return std::nullopt;
  // Bytes 0 to 253 are the size itself.
  if (first < kSizeUint16) return first;
  if (first == kSizeUint16) {
    uint16_t size = 0;
    if (!stream->ReadScalar(&size)) return std::nullopt;
    return size;
  }
  uint32_t size = 0;
  if (!stream->ReadScalar(&size)) return std::nullopt;
  return size;
}

// A visitor with one overload for each kind of value the variant holds; containers come back
// through Write for their items.
class ValueWriter {
 public:
  explicit ValueWriter(ByteStreamWriter* stream) : stream_(stream) {}

  void operator()(std::monostate) const { stream_->WriteScalar(kNull); }
  void operator()(bool value) const { stream_->WriteScalar(value ? kTrue : kFalse); }
  void operator()(int32_t value) const {
    stream_->WriteScalar(kInt32);
    stream_->WriteScalar(value);
  }
  // Unlike float64, a scalar int64 is not aligned.
  void operator()(int64_t value) const {
    stream_->WriteScalar(kInt64);
    stream_->WriteScalar(value);
  }
  void operator()(double value) const {
    stream_->WriteScalar(kFloat64);
    // The type byte comes first and the padding after it. A double at the start of a message has
    // its type at offset 0, seven zero bytes, and its value at offsets 8 to 15.
    stream_->WriteAlignment(sizeof(double));
    stream_->WriteScalar(value);
  }
  // The count is in bytes, not characters, and one-byte elements need no padding.
  void operator()(const std::string& value) const { WriteElements(kString, value); }
  void operator()(const std::vector<uint8_t>& value) const { WriteElements(kUint8List, value); }
  void operator()(const std::vector<int32_t>& value) const { WriteElements(kInt32List, value); }
  void operator()(const std::vector<int64_t>& value) const { WriteElements(kInt64List, value); }
  void operator()(const std::vector<double>& value) const { WriteElements(kFloat64List, value); }
  void operator()(const std::vector<float>& value) const { WriteElements(kFloat32List, value); }
  void operator()(const EncodableList& list) const {
    stream_->WriteScalar(kList);
    WriteSize(list.size(), stream_);
    // Items carry their own type bytes, so a list may mix types, unlike the typed lists above.
    for (const EncodableValue& item : list) Write(item);
  }
  // In the map's order, which puts keys in ascending order.
  void operator()(const EncodableMap& map) const {
    stream_->WriteScalar(kMap);
    WriteSize(map.size(), stream_);
    for (const auto& [key, value] : map) {
      Write(key);
      Write(value);
    }
  }

  // The cast hands std::visit the variant that EncodableValue is built on.
  void Write(const EncodableValue& value) const { std::visit(*this, static_cast<const EncodableVariant&>(value)); }

 private:
  // A text or typed list: the element count, padding to the element size, the elements.
  template <typename Elements>
  void WriteElements(Type type, const Elements& elements) const {
    using Element = typename Elements::value_type;
    stream_->WriteScalar(type);
    WriteSize(elements.size(), stream_);
    // For the int32 list {1, 2} at the start of a message, type and count fill offsets 0 and 1,
    // two zero bytes follow, and the elements take offsets 4 to 11. Padding is written for an
    // empty list too, and ReadElements skips it there as well.
    stream_->WriteAlignment(sizeof(Element));
    stream_->WriteBytes(elements.data(), elements.size() * sizeof(Element));
  }

  ByteStreamWriter* stream_;
};

// Declared ahead because ReadList and ReadMap call it for their items while it calls them.
std::optional<EncodableValue> ReadValueAtDepth(ByteStreamReader* stream, int depth);

template <typename T>
std::optional<EncodableValue> ReadScalarValue(ByteStreamReader* stream, size_t alignment) {
  T value{};
  // An alignment of 1 gives no padding, which is how the integer types are read.
  if (!stream->ReadAlignment(alignment) || !stream->ReadScalar(&value)) return std::nullopt;
  return EncodableValue(value);
}

// The counterpart of ValueWriter::WriteElements. The claimed count is checked against the bytes
// left before anything is allocated for it.
template <typename Elements>
std::optional<EncodableValue> ReadElements(ByteStreamReader* stream) {
  using Element = typename Elements::value_type;
  const std::optional<size_t> count = ReadSize(stream);
  // The order matters: padding is skipped before the remaining bytes are counted. Dividing them
  // avoids the overflow that multiplying a huge count could cause. With 20 bytes left, a claim of
  // 3 int64 elements fails because 20 / 8 is 2.
  if (!count || !stream->ReadAlignment(sizeof(Element)) || *count > stream->remaining() / sizeof(Element)) {
    return std::nullopt;
  }
  Elements elements;
  elements.resize(*count);
  // The result needs no check, as the test above has shown that these bytes are there.
  stream->ReadBytes(elements.data(), *count * sizeof(Element));
  return EncodableValue(std::move(elements));
}

// Each element takes at least one byte, which bounds what a claimed count can make us reserve.
std::optional<EncodableValue> ReadList(ByteStreamReader* stream, int depth) {
  const std::optional<size_t> count = ReadSize(stream);
  // The depth limit keeps deeply nested input from exhausting the call stack. The outermost list
  // has depth 0.
  if (!count || *count > stream->remaining() || depth >= StandardCodecSerializer::kMaxNestingDepth) {
    return std::nullopt;
  }
  EncodableList list;
  list.reserve(*count);
  for (size_t i = 0; i < *count; ++i) {
    std::optional<EncodableValue> item = ReadValueAtDepth(stream, depth + 1);
    // One bad item discards the whole list; no partial result is returned.
    if (!item) return std::nullopt;
    list.push_back(std::move(*item));
  }
  return EncodableValue(std::move(list));
}

// A key that comes again replaces the earlier entry's value.
std::optional<EncodableValue> ReadMap(ByteStreamReader* stream, int depth) {
  const std::optional<size_t> count = ReadSize(stream);
  // An entry needs at least a type byte for its key and one for its value, hence the halving: 5
  // bytes left allow at most 2 entries.
  if (!count || *count > stream->remaining() / 2 || depth >= StandardCodecSerializer::kMaxNestingDepth) {
    return std::nullopt;
  }
  EncodableMap map;
  for (size_t i = 0; i < *count; ++i) {
    std::optional<EncodableValue> key = ReadValueAtDepth(stream, depth + 1);
    if (!key) return std::nullopt;
    std::optional<EncodableValue> value = ReadValueAtDepth(stream, depth + 1);
    if (!value) return std::nullopt;
    map.insert_or_assign(std::move(*key), std::move(*value));
  }
  return EncodableValue(std::move(map));
}

// |depth| counts the lists and maps around the value.
std::optional<EncodableValue> ReadValueAtDepth(ByteStreamReader* stream, int depth) {
  uint8_t type = 0;
  if (!stream->ReadScalar(&type)) return std::nullopt;
  switch (type) {
    case kNull:
      return EncodableValue();
    case kTrue:
      return EncodableValue(true);
    case kFalse:
      return EncodableValue(false);
    case kInt32:
      return ReadScalarValue<int32_t>(stream, 1);
    case kInt64:
      return ReadScalarValue<int64_t>(stream, 1);
    case kFloat64:
      return ReadScalarValue<double>(stream, sizeof(double));
    case kString:
      return ReadElements<std::string>(stream);
    case kUint8List:
      return ReadElements<std::vector<uint8_t>>(stream);
    case kInt32List:
      return ReadElements<std::vector<int32_t>>(stream);
    case kInt64List:
      return ReadElements<std::vector<int64_t>>(stream);
    case kFloat64List:
      return ReadElements<std::vector<double>>(stream);
    case kFloat32List:
      return ReadElements<std::vector<float>>(stream);
    case kList:
      return ReadList(stream, depth);
    case kMap:
      return ReadMap(stream, depth);
    default:
      // Reached by kLargeInt and by unknown type bytes. Their length is not known here, so reading
      // could not go on behind them.
      return std::nullopt;
  }
}

}  // namespace

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static const StandardCodecSerializer instance{};
  return instance;
}

void StandardCodecSerializer::WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const {
  ValueWriter(stream).Write(value);
}

std::optional<EncodableValue> StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  // On success the stream stands right after the value, so the caller can read another one or
  // check for leftovers. On failure it is not rewound.
  return ReadValueAtDepth(stream, 0);
}

}  // namespace flutter
