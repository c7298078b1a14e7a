// The crash dumps' names, and the pruning that keeps the newest ones.
#include <gtest/gtest.h>
#include <test_support/temporary_file.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "crash_dump_files.h"

namespace {

TEST(CrashDumpFileNameTest, NamesTheProductVersionUtcTimeAndProcess) {
  SYSTEMTIME utc{};
  utc.wYear = 2026;
  utc.wMonth = 1;
  utc.wDay = 2;
  utc.wHour = 3;
  utc.wMinute = 4;
  utc.wSecond = 5;
  utc.wMilliseconds = 678;
  // The 678 milliseconds do not appear in the name, and single-digit fields are padded to two
  // digits: 03:04:05 on 2 January gives 20260102T030405Z.
  EXPECT_EQ(CrashDumpFileName(L"TORQUENIX", L"19.1.1.403", utc, 1234), L"TORQUENIX-19.1.1.403-20260102T030405Z-1234.dmp");
}

// A folder of its own in the system's temporary folder, removed at the end.
class DumpFolder {
 public:
  DumpFolder() {
    const std::wstring file = NewTemporaryFile(L"dmp");
    // A directory cannot be created under a name that a file holds, so the file goes first and its
    // name is reused.
    DeleteFileW(file.c_str());
    folder_ = file;
    std::filesystem::create_directory(folder_);
  }
  ~DumpFolder() {
    // With an error_code, remove_all reports a failed removal instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DumpFolder(const DumpFolder&) = delete;
  DumpFolder& operator=(const DumpFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_; }

  // A file |name| whose last write lies |minutes| minutes after a fixed moment.
  void Add(const std::wstring& name, int minutes) const {
    const HANDLE file = CreateFileW((folder_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW refuses a name that is already in the folder, so a duplicate shows up here. The
    // assertion leaves only Add: the calling test goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 2026-01-01 00:00 UTC in 100-nanosecond units since 1601.
    ULARGE_INTEGER time{};
    // A minute is 60 seconds of 10,000,000 units each, hence 600,000,000.
    time.QuadPart = 134116992000000000ULL + static_cast<ULONGLONG>(minutes) * 600000000ULL;
    const FILETIME written{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }

  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().wstring());
    }
    // The directory iterator promises no order; sorting lets the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path folder_;
};

TEST(KeepNewestCrashDumpsTest, DeletesTheOldestDumpsOfTheProductOnly) {
  const DumpFolder folder;
  // Written in an order that their names do not show.
  folder.Add(L"TORQUENIX-19.1.1.403-a.dmp", 7);
  folder.Add(L"TORQUENIX-19.1.1.403-b.dmp", 1);
  folder.Add(L"TORQUENIX-19.1.1.403-c.dmp", 5);
  folder.Add(L"TORQUENIX-19.0.0.1-d.dmp", 6);
  folder.Add(L"TORQUENIX-19.1.1.403-e.dmp", 2);
  folder.Add(L"TORQUENIX-19.1.1.403-f.dmp", 4);
  folder.Add(L"TORQUENIX-19.1.1.403-g.dmp", 3);
  // Not dumps of the product: never counted, never deleted.
  folder.Add(L"OUTRO-1.dmp", 0);
  // Minute 0 makes both of these files older than every dump, so they would be the first to go if
  // they were counted. This one has the product's prefix but not the dump extension.
  folder.Add(L"TORQUENIX-notas.txt", 0);

  KeepNewestCrashDumps(folder.Path(), L"TORQUENIX", 5);

  // From newest to oldest the dumps are a, d, c, f, g, e, b, so keeping five removes e and b. The
  // d dump stays although its version differs: versions share one limit.
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{
                                L"OUTRO-1.dmp", L"TORQUENIX-19.0.0.1-d.dmp", L"TORQUENIX-19.1.1.403-a.dmp",
                                L"TORQUENIX-19.1.1.403-c.dmp", L"TORQUENIX-19.1.1.403-f.dmp",
                                L"TORQUENIX-19.1.1.403-g.dmp", L"TORQUENIX-notas.txt"}));
}

TEST(KeepNewestCrashDumpsTest, FewerThanKeptAndNoFolderLeaveEverything) {
  const DumpFolder folder;
  folder.Add(L"TORQUENIX-1.dmp", 1);
  folder.Add(L"TORQUENIX-2.dmp", 2);
  KeepNewestCrashDumps(folder.Path(), L"TORQUENIX", 5);
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"TORQUENIX-1.dmp", L"TORQUENIX-2.dmp"}));
  // No expectation follows: the call only has to return, and an exception over the missing folder
  // would fail the test.
  KeepNewestCrashDumps(folder.Path() / L"missing", L"TORQUENIX", 5);
}

}  // namespace
