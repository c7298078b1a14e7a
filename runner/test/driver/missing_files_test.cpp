// A copy of the user's folder with a file missing. Without the application (data\app.so) the engine
// cannot start: the program says so on standard error and in a message box that names the file and
// asks for a new installation, logs it, and ends with exit code 1 once the box is closed, its window
// never shown. Without a library of its import table the system does not start the program at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "engine_trace.h"
#include "support_files.h"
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
  const SupportFiles support_files;
  const FolderCopyWithout copy(L"data\\app.so");
  // Detached: no console to join, so standard error stays the pipe.
  ChildOptions detached;
  detached.creation_flags = DETACHED_PROCESS;
  std::future<FinishedProgram> run = std::async(std::launch::async, [&copy, &detached] {
    return RunToEnd(copy.CommandLine(), OutputStream::kStandardError, detached);
  });
  // The box is the only top-level window of its kind on the display.
  HWND box = nullptr;
  WaitUntil([&box] {
    const std::vector<HWND> boxes = TopLevelWindows(0, L"#32770");
    box = boxes.size() == 1 && IsWindowVisible(boxes.front()) ? boxes.front() : nullptr;
    return box != nullptr;
  });
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TitleOf(box), L"TORQUENIX");
  EXPECT_EQ(MessageBoxText(box),
            L"O TORQUENIX não pôde abrir o arquivo data\\app.so, que faz parte da sua instalação. Reinstale o "
            L"TORQUENIX.\n\nMensagem do sistema (erro 2): " +
                SystemText(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(support_files.LogText().find("start failed: opening an application file data\\app.so: error 2"),
            std::string::npos)
      << support_files.LogText();
  EXPECT_TRUE(PressReturnIn(box));
  const FinishedProgram torquenix = run.get();
  EXPECT_EQ(torquenix.exit_code, 1u);
  EXPECT_NE(torquenix.output.find("Failed to create view controller."), std::string::npos) << torquenix.output;
  // The window was created and never shown: the message box was the only window shown.
  EXPECT_EQ(dwm_calls_.Calls().size(), 1u);
  const std::vector<WindowShow> shows = dwm_calls_.Shows();
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows.front().window, box);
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
