#include "environment.h"

#include <windows.h>

#include <base_win/utf.h>

std::optional<std::string> EnvironmentVariable(const wchar_t* name) {
  // Read from the process's environment block, not the C runtime's copy of it, so that a value set
  // with SetEnvironmentVariableW after start-up counts too.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return Utf8FromUtf16(value);
}
