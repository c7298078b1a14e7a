/*
 * Swaps the buffer behind std::cerr for one in memory and puts the earlier one back on
 * destruction, so nested captures must end in reverse order.
 */
#ifndef FLUTTER_TEST_SUPPORT_CERR_CAPTURE_H_
#define FLUTTER_TEST_SUPPORT_CERR_CAPTURE_H_

#include <iostream>
#include <sstream>
#include <string>

namespace flutter::testing {

// Redirects std::cerr into a string for the object's lifetime.
class CerrCapture {
 public:
  CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  // Declared before previous_, whose initializer already uses this stream's buffer.
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace flutter::testing

#endif  // FLUTTER_TEST_SUPPORT_CERR_CAPTURE_H_
