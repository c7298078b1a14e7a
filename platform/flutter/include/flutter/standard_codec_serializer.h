#ifndef FLUTTER_STANDARD_CODEC_SERIALIZER_H_
#define FLUTTER_STANDARD_CODEC_SERIALIZER_H_

#include <optional>

#include "encodable_value.h"

namespace flutter {

class ByteStreamReader;
class ByteStreamWriter;

// Writes and reads single values in the standard codec's binary format: a type byte, then the
// content in little-endian order, with sizes and alignment laid out as the format has them.
class StandardCodecSerializer {
 public:
  // Lists and maps nested deeper than this do not decode, so that hostile input cannot exhaust
  // the stack.
  static constexpr int kMaxNestingDepth = 512;

  static const StandardCodecSerializer& GetInstance();

  // Appends |value| to |stream|. Throws std::length_error for a string, list or map with more
  // than 2^32 - 1 elements, which the format cannot express.
  void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;

  // Reads one value from |stream|'s position. Nothing when the bytes there are not one
  // well-formed value: truncated, an unknown type (including the large integer, which no
  // alternative holds), or nested too deeply.
  std::optional<EncodableValue> ReadValue(ByteStreamReader* stream) const;
};

}  // namespace flutter

#endif  // FLUTTER_STANDARD_CODEC_SERIALIZER_H_
