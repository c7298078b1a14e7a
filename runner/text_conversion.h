#ifndef RUNNER_TEXT_CONVERSION_H_
#define RUNNER_TEXT_CONVERSION_H_

#include <string>
#include <string_view>

// UTF-16 text of the Windows API, NUL-terminated, to UTF-8. A null pointer and text that is not valid
// UTF-16 (an unpaired surrogate, for instance) both give an empty string; nothing is thrown.
std::string NarrowFromWide(const wchar_t* text);

// UTF-8 text to UTF-16 for the Windows API. Throws std::overflow_error when the text is longer than an
// int can count, and a bare const char* message when it is not valid UTF-8 or cannot be converted.
std::wstring WideFromNarrow(std::string_view text);

#endif  // RUNNER_TEXT_CONVERSION_H_
