/*
 * Each public answer method passes one shared flag check and then calls its protected virtual
 * hook, so a subclass supplies only the delivery and needs no guard against repeats.
 */
#ifndef FLUTTER_METHOD_RESULT_H_
#define FLUTTER_METHOD_RESULT_H_

#include <string>

namespace flutter {

// The answer to one method call. Only the first answer counts; later ones are ignored.
template <typename T>
class MethodResult {
 public:
  MethodResult() = default;
  virtual ~MethodResult() = default;
  // A copy would carry its own flag, so one call could then be answered twice.
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void Success(const T& result) {
    if (TakeAnswer()) SuccessInternal(&result);
  }
  void Success() {
    if (TakeAnswer()) SuccessInternal(nullptr);
  }
  void Error(const std::string& error_code,
             const std::string& error_message = "",
             const T* error_details = nullptr) {
    if (TakeAnswer()) ErrorInternal(error_code, error_message, error_details);
  }
  void NotImplemented() {
    if (TakeAnswer()) NotImplementedInternal();
  }

 protected:
  // Null for a success without a value; otherwise it points at the caller's object, so copy it to
  // keep it past this call.
  virtual void SuccessInternal(const T* result) = 0;
  virtual void ErrorInternal(const std::string& error_code,
                             const std::string& error_message,
                             const T* error_details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  bool TakeAnswer() {
    if (answered_) return false;
    // Set before the hook runs, so a hook that answers again is ignored instead of recursing.
    answered_ = true;
    return true;
  }

  bool answered_ = false;
};

}  // namespace flutter

#endif  // FLUTTER_METHOD_RESULT_H_
