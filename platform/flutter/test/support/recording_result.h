#ifndef FLUTTER_TEST_SUPPORT_RECORDING_RESULT_H_
#define FLUTTER_TEST_SUPPORT_RECORDING_RESULT_H_

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <optional>
#include <string>

namespace flutter::testing {

// What a method result was told.
struct Answer {
  enum Kind { kNone, kSuccess, kError, kNotImplemented };
  Kind kind = kNone;
  std::optional<EncodableValue> value;  // the success value or the error details, when given
  std::string code;
  std::string message;
  int calls = 0;

  const EncodableValue* value_or_null() const { return value ? &*value : nullptr; }
  bool operator==(const Answer&) const = default;
};

// A method result that records its answers into an Answer.
class RecordingResult : public MethodResult<EncodableValue> {
 public:
  explicit RecordingResult(Answer* answer) : answer_(answer) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override { Record(Answer::kSuccess, result); }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    Record(Answer::kError, details);
    answer_->code = code;
    answer_->message = message;
  }
  void NotImplementedInternal() override { Record(Answer::kNotImplemented, nullptr); }

 private:
  void Record(Answer::Kind kind, const EncodableValue* value) {
    answer_->kind = kind;
    if (value != nullptr) answer_->value = *value;
    ++answer_->calls;
  }

  Answer* answer_;
};

}  // namespace flutter::testing

#endif  // FLUTTER_TEST_SUPPORT_RECORDING_RESULT_H_
