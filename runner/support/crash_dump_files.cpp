/*
 * Names crash dumps and limits how many of them a folder keeps. The two functions are tied by the
 * name's form: the clean-up finds dumps by the product prefix and the .dmp ending that
 * CrashDumpFileName writes.
 */
#include "crash_dump_files.h"

#include <base_win/win32_owners.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

std::wstring CrashDumpFileName(const std::wstring& product, const std::wstring& version, const SYSTEMTIME& utc,
                               DWORD process_id) {
  wchar_t stamp[32];
  // Zero-padded, so that month 3 is written 03 and the stamps sort as text in order of time.
  std::swprintf(stamp, 32, L"%04u%02u%02uT%02u%02u%02uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
                utc.wSecond);
  return product + L"-" + version + L"-" + stamp + L"-" + std::to_wstring(process_id) + L".dmp";
}

void KeepNewestCrashDumps(const std::filesystem::path& folder, const std::wstring& product, std::size_t keep) {
  const std::wstring pattern = (folder / (product + L"-*.dmp")).wstring();
  WIN32_FIND_DATAW found{};
  const UniqueFindHandle search(FindFirstFileW(pattern.c_str(), &found));
  if (!search) {
    return;
  }
  // Last write time, then the name: the newest first.
  std::vector<std::pair<ULONGLONG, std::wstring>> dumps;
  // The search's opening call has already filled |found|, so the first entry is handled before
  // asking for the next.
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const ULONGLONG written = (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                found.ftLastWriteTime.dwLowDateTime;
      dumps.emplace_back(written, found.cFileName);
    }
  } while (FindNextFileW(search.get(), &found));
  if (dumps.size() <= keep) {
    return;
  }
  // Pairs compare by time first, and by name only when the times are equal.
  std::sort(dumps.begin(), dumps.end(), [](const auto& first_dump, const auto& second_dump) {
    return first_dump > second_dump;
  });
  for (std::size_t index = keep; index < dumps.size(); ++index) {
    // The result is ignored: a dump that can't be deleted stays, and the rest are still tried.
    DeleteFileW((folder / dumps[index].second).c_str());
  }
}
