#include "text_conversion.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

std::string NarrowFromWide(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  // With an input length of -1 both calls count the terminating NUL as well.
  const int measured = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result;
  if (measured == 0 || static_cast<size_t>(measured) > result.max_size()) {
    return {};
  }
  result.resize(static_cast<size_t>(measured));
  const int converted =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, result.data(), measured, nullptr, nullptr);
  if (converted == 0) {
    return {};
  }
  result.resize(static_cast<size_t>(converted) - 1);
  return result;
}

std::wstring WideFromNarrow(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    throw std::overflow_error("String de entrada muito longa: size_t-length não cabe no int.");
  }
  const int length = static_cast<int>(text.size());
  const int measured = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (measured == 0) {
    throw "Não é possível obter o comprimento da string de resultado ao converter.";
  }
  std::wstring result(static_cast<size_t>(measured), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, result.data(), measured) == 0) {
    throw "Não é possível converter de UTF-8 para UTF-16";
  }
  return result;
}
