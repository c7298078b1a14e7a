#include "application_files.h"

#include <base_win/win32_owners.h>

#include <filesystem>

namespace {

// Long enough for any path the system hands out, extended-length ones included.
constexpr DWORD kPathCapacity = 32768;

std::filesystem::path ProgramFolder() {
  std::wstring path(kPathCapacity, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), kPathCapacity));
  return std::filesystem::path(path).parent_path();
}

// ERROR_SUCCESS when |path| opens for reading (a folder with backup semantics, which is how folders
// open at all).
DWORD OpenError(const std::filesystem::path& path) {
  const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

std::optional<UnopenableFile> FindUnopenableFile(const std::vector<std::wstring>& paths) {
  const std::filesystem::path folder = ProgramFolder();
  for (const std::wstring& path : paths) {
    // An absolute path replaces |folder| instead of being appended to it.
    const DWORD error = OpenError(folder / path);
    if (error != ERROR_SUCCESS) {
      return UnopenableFile{path, error};
    }
  }
  return std::nullopt;
}
