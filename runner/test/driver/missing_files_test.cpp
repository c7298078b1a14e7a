// A copy of the user's folder with a file missing. Without the application (data\app.so) the engine
// cannot start: the program says so on standard error and ends with exit code 1, its window never
// shown. Without a library of its import table the system does not start the program at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "engine_trace.h"
#include "theme_setting.h"
#include "torquenix_under_test.h"

namespace {

// What the system's loader ends a process with when a library it imports is missing.
constexpr DWORD kStatusDllNotFound = 0xC0000135;

// A copy of the folder the tests start TORQUENIX.exe from, without |missing_file|; removed at the end.
class FolderCopyWithout {
 public:
  explicit FolderCopyWithout(const std::wstring& missing_file) {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    folder_ = std::filesystem::path(temporary) / (L"torquenix-without-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::remove_all(folder_);
    // parent_path() drops the trailing backslash, which std::filesystem::copy does not take.
    std::filesystem::copy(std::filesystem::path(TorquenixFolder()).parent_path(), folder_,
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder_ / missing_file);
  }
  ~FolderCopyWithout() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  FolderCopyWithout(const FolderCopyWithout&) = delete;
  FolderCopyWithout& operator=(const FolderCopyWithout&) = delete;

  std::wstring CommandLine() const { return L"\"" + (folder_ / L"TORQUENIX.exe").wstring() + L"\""; }

 private:
  std::filesystem::path folder_;
};

// With a theme value stored, a program that got as far as creating its window sets the title-bar
// attribute, which the dwmapi.dll double records.
class MissingFileTest : public testing::Test {
 protected:
  void SetUp() override { theme_.SetDword(1); }

  ThemeSetting theme_;
  DwmCallLog dwm_calls_;
  EngineTrace trace_;
};

TEST_F(MissingFileTest, WithoutTheApplicationTheProgramSaysSoAndEndsWithOne) {
  const FolderCopyWithout copy(L"data\\app.so");
  // Detached: no console to join, so standard error stays the pipe.
  ChildOptions detached;
  detached.creation_flags = DETACHED_PROCESS;
  const FinishedProgram torquenix = RunToEnd(copy.CommandLine(), OutputStream::kStandardError, detached);
  EXPECT_EQ(torquenix.exit_code, 1u);
  EXPECT_NE(torquenix.output.find("Failed to create view controller."), std::string::npos) << torquenix.output;
  // The window was created and never shown.
  EXPECT_EQ(dwm_calls_.Calls().size(), 1u);
  EXPECT_TRUE(dwm_calls_.Shows().empty());
  EXPECT_EQ(trace_.CountStartingWith("Frame "), 0);
}

class MissingLibraryTest : public MissingFileTest, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(MissingLibraryTest, StopsTheProgramBeforeAnyOfItsCodeRuns) {
  const FolderCopyWithout copy(GetParam());
  const FinishedProgram torquenix = RunToEnd(copy.CommandLine(), OutputStream::kStandardError);
  EXPECT_EQ(torquenix.exit_code, kStatusDllNotFound);
  EXPECT_TRUE(dwm_calls_.Calls().empty());
  EXPECT_TRUE(trace_.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Libraries, MissingLibraryTest,
                         testing::Values(L"flutter_windows.dll", L"vexolt_plugin.dll", L"share_plus_plugin.dll"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                           std::wstring name = info.param;
                           return std::string(name.begin(), name.begin() + name.find(L'.'));
                         });

}  // namespace
