/*
 * Converts text with the Windows converters in two calls: the first measures the result, the
 * second fills a string of exactly that size. Empty text is answered before any system call. The
 * strict and the replacing conversion to UTF-16 share one helper and differ only in the flags they
 * pass.
 */
#include "base_win/utf.h"

#include <windows.h>

#include <climits>

namespace {

// The converters count in int, and a length of -1 would mean NUL-terminated text, so longer input
// is refused before the cast.
bool FitsInInt(size_t length) { return length <= static_cast<size_t>(INT_MAX); }

// Measures and fills in two calls of MultiByteToWideChar with |flags|; the text is not empty.
std::optional<std::wstring> ConvertToUtf16(std::string_view text, DWORD flags, ConversionStop* stop) {
  const auto stopped = [stop](ConversionStop step) {
    if (stop != nullptr) {
      *stop = step;
    }
    return std::nullopt;
  };
  if (!FitsInInt(text.size())) {
    return stopped(ConversionStop::kMeasuring);
  }
  const int length = static_cast<int>(text.size());
  // An output size of 0 asks only for the needed count. With an explicit length no terminator is
  // included: the three bytes E2 82 AC measure 1.
  const int measured = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
  if (measured <= 0) {
    return stopped(ConversionStop::kMeasuring);
  }
  std::wstring result(static_cast<size_t>(measured), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, text.data(), length, result.data(), measured) == 0) {
    return stopped(ConversionStop::kConverting);
  }
  return result;
}

}  // namespace

std::optional<std::string> Utf8FromUtf16(std::wstring_view text) {
  // Both calls would fail on an empty input.
  if (text.empty()) {
    return std::string();
  }
  if (!FitsInInt(text.size())) {
    return std::nullopt;
  }
  const int length = static_cast<int>(text.size());
  const int measured = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr,
                                           nullptr);
  std::string result;
  // resize would throw beyond max_size; such a result gives none instead.
  if (measured <= 0 || static_cast<size_t>(measured) > result.max_size()) {
    return std::nullopt;
  }
  result.resize(static_cast<size_t>(measured));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, result.data(), measured, nullptr,
                          nullptr) == 0) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::wstring> Utf16FromUtf8(std::string_view text, ConversionStop* stop) {
  // Succeeds without touching |stop|, which is written only on failure.
  if (text.empty()) {
    return std::wstring();
  }
  return ConvertToUtf16(text, MB_ERR_INVALID_CHARS, stop);
}

std::wstring Utf16FromUtf8Replacing(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  // Without MB_ERR_INVALID_CHARS the system replaces what it cannot decode instead of failing.
  return ConvertToUtf16(text, 0, nullptr).value_or(std::wstring());
}
