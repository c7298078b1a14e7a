// FlutterWindow in this process, on the engine and the stand-in application of the bundle's data folder
// (build/windows/bundle/data, which is ..\bundle\data from this program's folder). A WM_FONTCHANGE that
// the engine leaves to the window reloads the fonts and then still gets the default processing; one
// that the engine consumes gets neither. The default processing is seen through this program's import
// of DefWindowProcW, which the window's code calls for it.
#include "flutter_window.h"

#include <flutter/project_description.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "import_patch.h"

namespace {

constexpr wchar_t kBundleData[] = L"..\\bundle\\data";

// Sets an environment variable for the C runtime (where the engine's trace looks) and the process alike,
// and removes it at the end.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name(name) { _wputenv_s(name, value.c_str()); }
  ~ScopedVariable() { _wputenv_s(name, L""); }

  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name;
};

// The engine's trace file for this process: a fresh temporary file, removed at the end.
class EngineTrace {
 public:
  EngineTrace() : path(TemporaryFile()), variable(L"FLUTTER_STANDIN_TRACE", path) {}
  ~EngineTrace() { DeleteFileW(path.c_str()); }

  EngineTrace(const EngineTrace&) = delete;
  EngineTrace& operator=(const EngineTrace&) = delete;

  int FontReloads() const {
    std::ifstream file(path.c_str(), std::ios::binary);
    int reloads = 0;
    for (std::string line; std::getline(file, line);) {
      reloads += line == "ReloadSystemFonts" ? 1 : 0;
    }
    return reloads;
  }

 private:
  static std::wstring TemporaryFile() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wchar_t file[MAX_PATH];
    GetTempFileNameW(folder, L"trc", 0, file);
    return file;
  }

  std::wstring path;
  ScopedVariable variable;
};

// The calls of this program's code to DefWindowProcW with WM_FONTCHANGE, each with the number of font
// reloads the engine had traced by then.
class FontChangeDefaultProcessing {
 public:
  explicit FontChangeDefaultProcessing(const EngineTrace& trace)
      : patch("user32.dll", "DefWindowProcW", reinterpret_cast<void*>(&Record)) {
    active = this;
    this->trace = &trace;
  }
  ~FontChangeDefaultProcessing() { active = nullptr; }

  FontChangeDefaultProcessing(const FontChangeDefaultProcessing&) = delete;
  FontChangeDefaultProcessing& operator=(const FontChangeDefaultProcessing&) = delete;

  bool Watching() const { return patch.Original() != nullptr; }

  std::vector<int> font_reloads_at_calls;

 private:
  static LRESULT WINAPI Record(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_FONTCHANGE) {
      active->font_reloads_at_calls.push_back(active->trace->FontReloads());
    }
    return reinterpret_cast<decltype(&DefWindowProcW)>(active->patch.Original())(window, message, wparam, lparam);
  }

  static inline FontChangeDefaultProcessing* active = nullptr;
  const EngineTrace* trace = nullptr;
  ImportPatch patch;
};

class TestFlutterWindow : public FlutterWindow {
 public:
  TestFlutterWindow() : FlutterWindow(flutter::ProjectDescription(kBundleData)) {}

  bool Open() { return OpenHostWindow(kTitle, {10, 10}, {640, 480}, {0, 0}); }

  HWND Native() const { return FindWindowW(L"FLUTTER_RUNNER_WIN32_WINDOW", kTitle); }

 private:
  static constexpr wchar_t kTitle[] = L"flutter_window_test";
};

// Handles this thread's messages until |window| is visible, which it becomes at the engine's first frame.
bool WaitUntilShown(HWND window) {
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (!IsWindowVisible(window) && GetTickCount64() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return IsWindowVisible(window) != FALSE;
}

struct FontChangeCase {
  const char* name;
  // What the stand-in application makes its engine consume (STANDIN_CONSUME_MESSAGES).
  const wchar_t* consumed_messages;
  int expected_font_reloads;
  // The font reloads traced at each default processing of the message.
  std::vector<int> expected_font_reloads_at_default_processing;
};

const FontChangeCase kFontChangeCases[] = {
    {"LeftToTheWindow", L"", 1, {1}},
    {"ConsumedByTheEngine", L"0x001D", 0, {}},
};

void PrintTo(const FontChangeCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class FontChangeTest : public testing::TestWithParam<FontChangeCase> {};

TEST_P(FontChangeTest, ReloadsTheFontsBeforeTheDefaultProcessingUnlessConsumed) {
  const EngineTrace trace;
  const ScopedVariable consumed(L"STANDIN_CONSUME_MESSAGES", GetParam().consumed_messages);
  TestFlutterWindow window;
  ASSERT_TRUE(window.Open());
  ASSERT_TRUE(WaitUntilShown(window.Native()));

  FontChangeDefaultProcessing default_processing(trace);
  ASSERT_TRUE(default_processing.Watching());
  EXPECT_EQ(SendMessageW(window.Native(), WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(trace.FontReloads(), GetParam().expected_font_reloads);
  EXPECT_EQ(default_processing.font_reloads_at_calls, GetParam().expected_font_reloads_at_default_processing);
}

INSTANTIATE_TEST_SUITE_P(Messages, FontChangeTest, testing::ValuesIn(kFontChangeCases),
                         [](const testing::TestParamInfo<FontChangeCase>& info) { return info.param.name; });

}  // namespace
