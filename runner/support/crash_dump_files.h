#ifndef RUNNER_SUPPORT_CRASH_DUMP_FILES_H_
#define RUNNER_SUPPORT_CRASH_DUMP_FILES_H_

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <string>

// The crash dumps' folder: what a dump is called, and how many are kept.

// <product>-<version>-<UTC date>T<UTC time>Z-<process id>.dmp, for example
// TORQUENIX-19.1.1.403-20260102T030405Z-1234.dmp: which build crashed, when, and which process, which
// the support log's lines carry too.
std::wstring CrashDumpFileName(const std::wstring& product, const std::wstring& version, const SYSTEMTIME& utc,
                               DWORD process_id);

// Deletes all but the |keep| most recently written dumps of |product| (files named <product>-*.dmp,
// of any version) in |folder|. Other files are left alone; a file that cannot be deleted stays.
void KeepNewestCrashDumps(const std::filesystem::path& folder, const std::wstring& product, std::size_t keep);

#endif  // RUNNER_SUPPORT_CRASH_DUMP_FILES_H_
