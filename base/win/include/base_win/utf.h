#ifndef BASE_WIN_UTF_H_
#define BASE_WIN_UTF_H_

#include <optional>
#include <string>
#include <string_view>

// Text between UTF-8, which ordinary strings hold, and UTF-16, which the Windows API takes; the one
// place where the system's converters are called. Lengths are explicit: embedded NULs are converted
// like any other character, and an empty text converts to an empty text.

// Where a strict conversion stopped when it gave no text.
enum class ConversionStop {
  // Sizing the result: the text is not valid in its encoding (an unpaired surrogate, a stray or
  // truncated byte sequence, an encoded surrogate) or longer than the API can count.
  kMeasuring,
  // Filling the sized result.
  kConverting,
};

// Strict: none when |text| is not valid UTF-16. Nothing is replaced.
std::optional<std::string> Utf8FromUtf16(std::wstring_view text);

// Strict: none when |text| is not valid UTF-8; |stop|, when given, then says at which step.
std::optional<std::wstring> Utf16FromUtf8(std::string_view text, ConversionStop* stop = nullptr);

// For text that people only read: each byte sequence that is not UTF-8 becomes U+FFFD, so that the
// rest still shows.
std::wstring Utf16FromUtf8Replacing(std::string_view text);

#endif  // BASE_WIN_UTF_H_
