/*
 * Names, creates, clears and measures the files of the updates folder, and writes the part file of
 * a download. File names are built from the build alone, so a later run finds what an earlier one
 * left. PartWriter is used in the order Open, Append as often as needed, Close; failures come back
 * as return values.
 */
#include "update_folder.h"

#include <base_win/utf.h>
#include <windows.h>

#include <vector>

namespace torquenix::update {

std::filesystem::path UpdateFolder::PartFile(const std::string& build) const {
  return folder_ / Utf16FromUtf8Replacing(build + ".part");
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

bool PartWriter::Open(const std::filesystem::path& file, std::uint64_t keep_bytes) {
  file_.reset(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    return false;
  }
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(keep_bytes);
  // SetEndOfFile cuts at the file pointer: a part of 1000 bytes opened with |keep_bytes| 600 ends
  // at 600, and the next Append goes on from there.
  return SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get());
}

bool PartWriter::Append(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large input goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    DWORD written = 0;
    // A write that succeeds with zero bytes counts as a failure, since the loop would otherwise
    // never end.
    if (!WriteFile(file_.get(), bytes, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool PartWriter::Close() {
  // Flushing needs the open handle, so it comes before the reset. The result is false when no file
  // was open.
  const bool flushed = file_ && FlushFileBuffers(file_.get());
  file_.reset();
  return flushed;
}

}  // namespace torquenix::update
