// Decodes the input as a message, as a method call and as a response envelope. Whatever decodes
// is encoded again and must decode to the same thing; a decoder that reads out of bounds,
// over-allocates or crashes is caught by the sanitizers and libFuzzer's limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"
#include "support/recording_result.h"

namespace {

using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::StandardMessageCodec;
using flutter::StandardMethodCodec;
using flutter::testing::Answer;
using flutter::testing::RecordingResult;

// libFuzzer keeps the input of any run that aborts.
void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> EncodeMessage(const EncodableValue& value) {
  return *StandardMessageCodec::GetInstance().EncodeMessage(value);
}

// Values are compared by their encodings, which also holds for NaN, which is never equal to
// itself; where a value does equal itself, operator== must agree.
void CheckSame(const EncodableValue& expected, const EncodableValue& actual) {
  Check(EncodeMessage(expected) == EncodeMessage(actual));
  if (expected == expected) Check(expected == actual);
}

void CheckSame(const EncodableValue* expected, const EncodableValue* actual) {
  Check((expected == nullptr) == (actual == nullptr));
  if (expected != nullptr) CheckSame(*expected, *actual);
}

void FuzzMessage(const uint8_t* data, size_t size) {
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance();
  std::unique_ptr<EncodableValue> value = codec.DecodeMessage(data, size);
  if (!value) return;
  const std::vector<uint8_t> bytes = EncodeMessage(*value);
  std::unique_ptr<EncodableValue> again = codec.DecodeMessage(bytes.data(), bytes.size());
  Check(again != nullptr);
  CheckSame(*value, *again);
}

void FuzzMethodCall(const uint8_t* data, size_t size) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  std::unique_ptr<MethodCall<EncodableValue>> call = codec.DecodeMethodCall(data, size);
  if (!call) return;
  const std::unique_ptr<std::vector<uint8_t>> bytes = codec.EncodeMethodCall(*call);
  std::unique_ptr<MethodCall<EncodableValue>> again = codec.DecodeMethodCall(bytes->data(), bytes->size());
  Check(again != nullptr);
  Check(again->method_name() == call->method_name());
  CheckSame(call->arguments(), again->arguments());
}


// Nothing reaches the result unless the envelope decodes, and then exactly one answer does.
std::optional<Answer> DecodeEnvelope(const uint8_t* data, size_t size) {
  Answer answer;
  RecordingResult result(&answer);
  const bool decoded = StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(data, size, &result);
  Check(answer.calls == (decoded ? 1 : 0));
  if (!decoded) return std::nullopt;
  return answer;
}

std::vector<uint8_t> EncodeEnvelope(const Answer& answer) {
  const StandardMethodCodec& codec = StandardMethodCodec::GetInstance();
  switch (answer.kind) {
    case Answer::kSuccess:
      return *codec.EncodeSuccessEnvelope(answer.value_or_null());
    case Answer::kError:
      return *codec.EncodeErrorEnvelope(answer.code, answer.message, answer.value_or_null());
    case Answer::kNone:
    case Answer::kNotImplemented:
      break;
  }
  return {};
}

void FuzzEnvelope(const uint8_t* data, size_t size) {
  std::optional<Answer> answer = DecodeEnvelope(data, size);
  if (!answer) return;
  const std::vector<uint8_t> bytes = EncodeEnvelope(*answer);
  std::optional<Answer> again = DecodeEnvelope(bytes.data(), bytes.size());
  Check(again.has_value());
  Check(again->kind == answer->kind && again->code == answer->code && again->message == answer->message);
  CheckSame(answer->value_or_null(), again->value_or_null());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMessage(data, size);
  FuzzMethodCall(data, size);
  FuzzEnvelope(data, size);
  return 0;
}
