#include "environment.h"

#include <windows.h>

std::optional<std::string> EnvironmentVariable(const wchar_t* name) {
  // Read from the process's environment block, not the C runtime's copy of it, so that a value set
  // with SetEnvironmentVariableW after start-up counts too.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);

  const int utf8_size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(length),
                                            nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) return std::nullopt;
  std::string utf8(static_cast<size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(length), utf8.data(), utf8_size,
                      nullptr, nullptr);
  return utf8;
}
