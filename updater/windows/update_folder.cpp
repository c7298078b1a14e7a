#include "update_folder.h"

#include <base_win/utf.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "setup_launch.h"

namespace torquenix::update {

std::filesystem::path UpdateFolder::PartFile(const std::string& build, const std::string& sha256) const {
  return folder_ / Utf16FromUtf8Replacing(build + "-" + sha256.substr(0, 16) + ".part");
}

std::filesystem::path UpdateFolder::SetupFile(const std::string& build) const {
  return folder_ / Utf16FromUtf8Replacing("TORQUENIX-" + build + "-setup.exe");
}

bool UpdateFolder::Create() const {
  // CreateDirectoryW makes one level at a time, so the parent comes first; the folder above the
  // parent must already exist.
  for (const std::filesystem::path& folder : {folder_.parent_path(), folder_}) {
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

int UpdateFolder::DeleteAllBut(const std::optional<std::filesystem::path>& keep) const {
  WIN32_FIND_DATAW found{};
  const UniqueFindHandle search(FindFirstFileW((folder_ / L"*").c_str(), &found));
  if (!search) {
    return 0;
  }
  // The names are gathered first, so that deleting does not change the folder while it is being
  // listed. Subfolders are left alone.
  std::vector<std::wstring> names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search.get(), &found));
  int deleted = 0;
  for (const std::wstring& name : names) {
    // Only the file name is compared, without regard to case. With an empty |keep| every listed
    // file is up for deletion.
    if (keep && _wcsicmp(name.c_str(), keep->filename().c_str()) == 0) {
      continue;
    }
    // A file that cannot be deleted, such as one in use, is passed over and not counted.
    if (DeleteFileW((folder_ / name).c_str())) {
      ++deleted;
    }
  }
  return deleted;
}

// No value means a missing file or a directory; an empty file gives 0.
std::optional<std::uint64_t> UpdateFolder::FileSize(const std::filesystem::path& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool PartFile::Open(const std::filesystem::path& file) {
  file_.reset(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file_);
}

bool PartFile::HashInto(std::uint64_t max_bytes, DownloadCheck& check) {
  return file_ && HashOpenFile(file_.get(), max_bytes, check);
}

bool PartFile::Truncate(std::uint64_t keep_bytes) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(keep_bytes);
  return file_ && SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get());
}

bool PartFile::Append(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file_.get(), bytes, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool PartFile::RenameTo(const std::filesystem::path& target) {
  if (!file_ || !FlushFileBuffers(file_.get())) {
    return false;
  }
  const std::wstring name = target.wstring();
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  // FILE_RENAME_INFO ends in the name, of any length.
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
  auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(rename->FileName, name.data(), name_bytes);
  const bool renamed =
      SetFileInformationByHandle(file_.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
  const DWORD error = GetLastError();
  file_.reset();
  SetLastError(error);
  return renamed;
}

bool PartFile::Close() {
  const bool flushed = file_ && FlushFileBuffers(file_.get());
  file_.reset();
  return flushed;
}

}  // namespace torquenix::update
