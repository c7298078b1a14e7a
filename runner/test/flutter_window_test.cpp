// FlutterWindow in this process, on the engine and the stand-in application of the bundle's data folder
// (build/windows/bundle/data, which is ..\bundle\data from this program's folder). A WM_FONTCHANGE that
// the engine leaves to the window reloads the fonts and then still gets the default processing; one
// that the engine consumes gets neither. The default processing is seen through this program's import
// of DefWindowProcW, which the window's code calls for it.
#include "flutter_window.h"

#include <flutter/project_description.h>
#include <gtest/gtest.h>
#include <torquenix/shared_names.h>
#include <windows.h>

#include <test_support/message_pump.h>
#include <test_support/scoped_variable.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine_trace.h"
#include "import_patch.h"

namespace {

constexpr wchar_t kBundleData[] = L"..\\bundle\\data";

int FontReloads(const EngineTrace& trace) { return trace.Count("ReloadSystemFonts"); }

// The calls of this program's code to DefWindowProcW with WM_FONTCHANGE, each with the number of font
// reloads the engine had traced by then.
class FontChangeDefaultProcessing {
 public:
  explicit FontChangeDefaultProcessing(const EngineTrace& trace)
      : trace_(&trace), patch_("user32.dll", "DefWindowProcW", reinterpret_cast<void*>(&Record)) {
    active_ = this;
  }
  ~FontChangeDefaultProcessing() { active_ = nullptr; }

  FontChangeDefaultProcessing(const FontChangeDefaultProcessing&) = delete;
  FontChangeDefaultProcessing& operator=(const FontChangeDefaultProcessing&) = delete;

  bool Watching() const { return patch_.Original() != nullptr; }

  const std::vector<int>& FontReloadsAtCalls() const { return font_reloads_at_calls_; }

 private:
  static LRESULT WINAPI Record(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_FONTCHANGE) {
      active_->font_reloads_at_calls_.push_back(FontReloads(*active_->trace_));
    }
    return reinterpret_cast<decltype(&DefWindowProcW)>(active_->patch_.Original())(window, message, wparam, lparam);
  }

  static inline FontChangeDefaultProcessing* active_ = nullptr;
  const EngineTrace* trace_ = nullptr;
  ImportPatch patch_;
  std::vector<int> font_reloads_at_calls_;
};

class TestFlutterWindow : public FlutterWindow {
 public:
  TestFlutterWindow() : FlutterWindow(flutter::ProjectDescription(kBundleData)) {}

  bool Open() { return OpenHostWindow(kTitle, {10, 10}, {640, 480}, {0, 0}); }

  HWND Native() const { return FindWindowW(kWindowClassName, kTitle); }

 private:
  static constexpr wchar_t kTitle[] = L"flutter_window_test";
};

// Handles this thread's messages until |window| is visible, which it becomes at the engine's first frame.
bool WaitUntilShown(HWND window) {
  return WaitUntil([window] { return IsWindowVisible(window) != FALSE; });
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
  EXPECT_EQ(FontReloads(trace), GetParam().expected_font_reloads);
  EXPECT_EQ(default_processing.FontReloadsAtCalls(), GetParam().expected_font_reloads_at_default_processing);
}

INSTANTIATE_TEST_SUITE_P(Messages, FontChangeTest, testing::ValuesIn(kFontChangeCases),
                         [](const testing::TestParamInfo<FontChangeCase>& info) { return info.param.name; });

}  // namespace
