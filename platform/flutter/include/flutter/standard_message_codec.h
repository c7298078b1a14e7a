#ifndef FLUTTER_STANDARD_MESSAGE_CODEC_H_
#define FLUTTER_STANDARD_MESSAGE_CODEC_H_

#include "encodable_value.h"
#include "message_codec.h"
#include "standard_codec_serializer.h"

namespace flutter {

// The standard message codec: one EncodableValue per message.
class StandardMessageCodec : public MessageCodec<EncodableValue> {
 public:
  // One shared instance per serializer; null means the default serializer.
  static const StandardMessageCodec& GetInstance(const StandardCodecSerializer* serializer = nullptr);

  StandardMessageCodec(const StandardMessageCodec&) = delete;
  StandardMessageCodec& operator=(const StandardMessageCodec&) = delete;

 protected:
  std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(const EncodableValue& message) const override;
  std::unique_ptr<EncodableValue> DecodeMessageInternal(const uint8_t* message, size_t message_size) const override;

 private:
  explicit StandardMessageCodec(const StandardCodecSerializer* serializer);

  const StandardCodecSerializer* serializer_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDARD_MESSAGE_CODEC_H_
