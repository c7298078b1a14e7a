/*
 * Finds a base folder in two tries, the environment variable and then the shell, and appends the
 * product's name.
 */
#include "support_folder.h"

#include <windows.h>

#include <base_win/win32_owners.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

std::optional<std::wstring> LocalAppDataVariable() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  // The first call counts the terminating NUL, the second does not: a path of 10 characters gives
  // size 11, then length 10.
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
  // A length of at least size means the variable grew between the two calls.
  if (length == 0 || length >= size) {
    return std::nullopt;
  }
  value.resize(length);
  return value;
}

std::optional<std::wstring> LocalAppDataKnownFolder() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &path);
  // Owned before the result is checked, so the early return frees it too.
  const UniqueCoTaskMemory<wchar_t> owned(path);
  if (FAILED(result) || path == nullptr) {
    return std::nullopt;
  }
  return std::wstring(path);
}

}  // namespace

std::optional<std::filesystem::path> ProductDataFolder(const std::wstring& product_name) {
  std::optional<std::wstring> base = LocalAppDataVariable();
  if (!base || base->empty()) {
    base = LocalAppDataKnownFolder();
  }
  if (!base || base->empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(*base) / product_name;
}
