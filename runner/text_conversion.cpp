/*
 * Converts between UTF-16 and UTF-8 on top of the base_win converters, turning their empty results
 * into an empty string in one direction and exceptions in the other.
 */
#include "text_conversion.h"

#include <base_win/utf.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

std::string NarrowFromWide(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  return Utf8FromUtf16(text).value_or(std::string());
}

std::wstring WideFromNarrow(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    throw std::overflow_error("String de entrada muito longa: size_t-length não cabe no int.");
  }
  // A failure that leaves this initial stage unchanged is reported below as a failed length
  // computation.
  ConversionStop stop = ConversionStop::kMeasuring;
  std::optional<std::wstring> wide = Utf16FromUtf8(text, &stop);
  if (!wide) {
    if (stop == ConversionStop::kMeasuring) {
      throw "Não é possível obter o comprimento da string de resultado ao converter.";
    }
    throw "Não é possível converter de UTF-8 para UTF-16";
  }
  return std::move(*wide);
}
