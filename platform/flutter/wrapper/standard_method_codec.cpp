/*
 * Encodes method calls and their answers as sequences of standard codec values. A call is the name
 * followed by the arguments. An answer starts with a byte for success or error, followed by the
 * result or by the error's code, message and details, and an empty answer means that the method is
 * not implemented. All parts of a message go through one stream, because padding depends on the
 * offset in the whole message.
 */
#include "flutter/standard_method_codec.h"

#include "byte_streams.h"
#include "shared_codec.h"

namespace flutter {

namespace {

// The first byte of an answer.
constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

// A missing value travels as null.
void WriteOptionalValue(const StandardCodecSerializer& serializer,
                        const EncodableValue* value,
                        ByteStreamWriter* stream) {
  const EncodableValue null_value;
  serializer.WriteValue(value != nullptr ? *value : null_value, stream);
}

// A null read back stands for a missing value: no arguments, no success value.
std::unique_ptr<EncodableValue> UnlessNull(EncodableValue&& value) {
  // An explicit null and an absent value therefore look the same to the receiver.
  if (value.IsNull()) return nullptr;
  return std::make_unique<EncodableValue>(std::move(value));
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::GetInstance(const StandardCodecSerializer* serializer) {
  return SharedCodec<StandardMethodCodec>(serializer, [](const StandardCodecSerializer* chosen) {
    return std::unique_ptr<StandardMethodCodec>(new StandardMethodCodec(chosen));
  });
}

// The serializer is not owned and must outlive this codec, which SharedCodec keeps for good.
StandardMethodCodec::StandardMethodCodec(const StandardCodecSerializer* serializer) : serializer_(serializer) {}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  ByteStreamWriter stream(bytes.get());
  // The name is an ordinary string value with type byte and size. A call of "ab" without arguments
  // is 07 02 61 62 00, the last byte being the null arguments.
  serializer_->WriteValue(EncodableValue(method_call.method_name()), &stream);
  WriteOptionalValue(*serializer_, method_call.arguments(), &stream);
  return bytes;
}

// The name must be a string and the arguments value must be there, with nothing after it.
std::unique_ptr<MethodCall<EncodableValue>> StandardMethodCodec::DecodeMethodCallInternal(const uint8_t* message,
                                                                                          size_t message_size) const {
  ByteStreamReader stream(message, message_size);
  std::optional<EncodableValue> name = serializer_->ReadValue(&stream);
  // Stays null both when nothing could be read and when the value is not a string. Otherwise it
  // points into name, which has to outlive its use below.
  const auto* name_text = name ? std::get_if<std::string>(&*name) : nullptr;
  if (name_text == nullptr) return nullptr;
  std::optional<EncodableValue> arguments = serializer_->ReadValue(&stream);
  // A call without arguments still needs its null byte; a message that ends after the name is
  // rejected.
  if (!arguments || stream.remaining() != 0) return nullptr;
  return std::make_unique<MethodCall<EncodableValue>>(*name_text, UnlessNull(std::move(*arguments)));
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  ByteStreamWriter stream(bytes.get());
  // This byte counts for alignment: a double result has its type at offset 1, six zero bytes, and
  // its value at offset 8.
  stream.WriteScalar(kSuccessEnvelope);
  WriteOptionalValue(*serializer_, result, &stream);
  return bytes;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code, const std::string& error_message, const EncodableValue* error_details) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  ByteStreamWriter stream(bytes.get());
  stream.WriteScalar(kErrorEnvelope);
  serializer_->WriteValue(EncodableValue(error_code), &stream);
  // The message is written as a string even when it is empty; a null message is only accepted when
  // decoding.
  serializer_->WriteValue(EncodableValue(error_message), &stream);
  WriteOptionalValue(*serializer_, error_details, &stream);
  return bytes;
}

// The whole answer is read and checked before |result| hears of it. An error answer may carry
// a null message and, after the details, a stack trace (text or null), which has nowhere to go
// in a MethodResult and is dropped.
bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(const uint8_t* response,
                                                                   size_t response_size,
                                                                   MethodResult<EncodableValue>* result) const {
  // Handled before the reader is used, so response may be null here.
  if (response_size == 0) {
    result->NotImplemented();
    return true;
  }
  ByteStreamReader stream(response, response_size);
  uint8_t kind = 0;
  // Cannot fail, since the empty answer has already returned.
  stream.ReadScalar(&kind);
  if (kind == kSuccessEnvelope) {
    std::optional<EncodableValue> value = serializer_->ReadValue(&stream);
    // Returning false means that result was not called; on each path that returns true it is
    // called exactly once.
    if (!value || stream.remaining() != 0) return false;
    if (value->IsNull()) {
      result->Success();
    } else {
      result->Success(*value);
    }
    return true;
  }
  if (kind != kErrorEnvelope) return false;

  std::optional<EncodableValue> code = serializer_->ReadValue(&stream);
  std::optional<EncodableValue> message = serializer_->ReadValue(&stream);
  std::optional<EncodableValue> details = serializer_->ReadValue(&stream);
  // The three reads are checked together. After a failed read the later ones may yield nonsense,
  // but the answer is then rejected anyway.
  if (!code || !message || !details) return false;
  const auto* code_text = std::get_if<std::string>(&*code);
  const auto* message_text = std::get_if<std::string>(&*message);
  // The code must be a string, while the message may be a string or null.
  if (code_text == nullptr || (message_text == nullptr && !message->IsNull())) return false;
  // Bytes left here can only be the optional stack trace, and nothing may follow it.
  if (stream.remaining() != 0) {
    std::optional<EncodableValue> stack_trace = serializer_->ReadValue(&stream);
    if (!stack_trace || !(std::holds_alternative<std::string>(*stack_trace) || stack_trace->IsNull()) ||
        stream.remaining() != 0) {
      return false;
    }
  }
  // A null message becomes an empty string and null details become a null pointer. The details
  // pointer refers to a local value, so it is valid only during this call.
  result->Error(*code_text, message_text != nullptr ? *message_text : std::string(),
                details->IsNull() ? nullptr : &*details);
  return true;
}

}  // namespace flutter
