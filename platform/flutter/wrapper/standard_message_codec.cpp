/*
 * Encodes a single value as a whole message and decodes it again, leaving the format itself to the
 * serializer. Instances are shared, one for each serializer.
 */
#include "flutter/standard_message_codec.h"

#include "byte_streams.h"
#include "shared_codec.h"

namespace flutter {

const StandardMessageCodec& StandardMessageCodec::GetInstance(const StandardCodecSerializer* serializer) {
  return SharedCodec<StandardMessageCodec>(serializer, [](const StandardCodecSerializer* chosen) {
    return std::unique_ptr<StandardMessageCodec>(new StandardMessageCodec(chosen));
  });
}

// The pointer is kept and shared codecs are never destroyed, so a custom serializer must live
// until the program ends.
StandardMessageCodec::StandardMessageCodec(const StandardCodecSerializer* serializer) : serializer_(serializer) {}

std::unique_ptr<std::vector<uint8_t>> StandardMessageCodec::EncodeMessageInternal(const EncodableValue& message) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  ByteStreamWriter stream(bytes.get());
  serializer_->WriteValue(message, &stream);
  return bytes;
}

// Bytes after the value make the message malformed, as a short message does.
std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(const uint8_t* message,
                                                                            size_t message_size) const {
  ByteStreamReader stream(message, message_size);
  std::optional<EncodableValue> value = serializer_->ReadValue(&stream);
  // An empty message fails for want of a type byte. The two bytes 00 00 fail as well: the first is
  // a complete null, and one byte is left over.
  if (!value || stream.remaining() != 0) return nullptr;
  return std::make_unique<EncodableValue>(std::move(*value));
}

}  // namespace flutter
