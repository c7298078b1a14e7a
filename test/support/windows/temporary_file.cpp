/*
 * Gets a unique path by letting Windows create the empty file itself.
 */
#include "test_support/temporary_file.h"

#include <windows.h>

std::wstring NewTemporaryFile(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t file[MAX_PATH];
  GetTempFileNameW(folder, prefix, 0, file);
  return file;
}
