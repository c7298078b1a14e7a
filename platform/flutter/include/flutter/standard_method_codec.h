#ifndef FLUTTER_STANDARD_METHOD_CODEC_H_
#define FLUTTER_STANDARD_METHOD_CODEC_H_

#include "encodable_value.h"
#include "method_codec.h"
#include "standard_codec_serializer.h"

namespace flutter {

// The standard method codec: a call is the method name then the arguments; a success envelope is
// 0x00 then the value; an error envelope is 0x01 then code, message and details.
class StandardMethodCodec : public MethodCodec<EncodableValue> {
 public:
  // One shared instance per serializer; null means the default serializer.
  static const StandardMethodCodec& GetInstance(const StandardCodecSerializer* serializer = nullptr);

  StandardMethodCodec(const StandardMethodCodec&) = delete;
  StandardMethodCodec& operator=(const StandardMethodCodec&) = delete;

 protected:
  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<EncodableValue>& method_call) const override;
  std::unique_ptr<MethodCall<EncodableValue>> DecodeMethodCallInternal(const uint8_t* message,
                                                                      size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(const EncodableValue* result) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(const std::string& error_code,
                                                                    const std::string& error_message,
                                                                    const EncodableValue* error_details) const override;
  bool DecodeAndProcessResponseEnvelopeInternal(const uint8_t* response,
                                                size_t response_size,
                                                MethodResult<EncodableValue>* result) const override;

 private:
  explicit StandardMethodCodec(const StandardCodecSerializer* serializer);

  const StandardCodecSerializer* serializer_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDARD_METHOD_CODEC_H_
