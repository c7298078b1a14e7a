// TORQUENIX.exe with the engine's view as its content: shown at the engine's first frame, the view
// filling the client area as it changes, the fonts reloaded when the system's fonts change, the engine
// and every plugin registrar released once when the window closes, and all of it from another working
// directory too.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "engine_trace.h"
#include "theme_setting.h"
#include "plugin_keys.h"
#include "torquenix_under_test.h"

namespace {

class FlutterContentTest : public testing::Test {
 protected:
  void SetUp() override { Start({}); }

  void Start(const ChildOptions& options) {
    // With a theme value stored, the program sets the title-bar attribute right after creating its
    // window, and that call makes the dwmapi.dll double start watching the window's shows.
    theme_.SetDword(1);
    torquenix_ = std::make_unique<ShownTorquenix>(L"", options);
    ASSERT_TRUE(torquenix_->Started()) << "CreateProcessW failed, error " << torquenix_->StartError();
    window_ = torquenix_->Window();
    ASSERT_NE(window_, nullptr);
    view_ = ViewOf(window_);
    ASSERT_NE(view_, nullptr);
  }

  ThemeSetting theme_;
  DwmCallLog dwm_calls_;
  EngineTrace trace_;
  std::unique_ptr<ShownTorquenix> torquenix_;
  HWND window_ = nullptr;
  HWND view_ = nullptr;
};

TEST_F(FlutterContentTest, IsShownOnceAtTheEnginesFirstFrame) {
  std::vector<WindowShow> shows = dwm_calls_.Shows();
  std::erase_if(shows, [this](const WindowShow& show) { return show.window != window_; });
  ASSERT_EQ(shows.size(), 1u);
  // 0 would be a window shown before the engine had anything to show, 2 one shown a frame late.
  EXPECT_EQ(shows[0].frames_before, 1);
}

TEST_F(FlutterContentTest, ViewFillsTheClientAreaAndFollowsItsSize) {
  // The window as it opened, then made larger and smaller.
  for (const SIZE outer : {SIZE{0, 0}, SIZE{1000, 760}, SIZE{520, 600}}) {
    if (outer.cx != 0) {
      ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    }
    const RECT client = ClientRectOf(window_);
    const RECT placed = RectInParent(view_);
    EXPECT_TRUE(EqualRect(&placed, &client)) << "outer size " << outer.cx << " x " << outer.cy;
    // The engine draws the view at its new size.
    const std::string frame = FrameLine(client.right, client.bottom);
    EXPECT_TRUE(WaitUntil([&] { return trace_.Count(frame) > 0; })) << "no " << frame;
  }
}

TEST_F(FlutterContentTest, FontChangeReloadsTheFontsOnce) {
  ASSERT_EQ(trace_.Count("ReloadSystemFonts"), 0);
  DWORD_PTR result = 1;
  ASSERT_NE(SendMessageTimeoutW(window_, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(trace_.Count("ReloadSystemFonts"), 1);
}

TEST_F(FlutterContentTest, ConfirmedCloseReleasesTheEngineAndEachPluginOnce) {
  const HWND box = RequestClose(window_, torquenix_->Id());
  ASSERT_NE(box, nullptr);
  AnswerBox(box, IDYES);
  EXPECT_EQ(torquenix_->WaitForExit(kPatienceMs), 0u);

  const std::vector<std::string> lines = trace_.Lines();
  for (const char* key : kPluginKeys) {
    EXPECT_EQ(trace_.Count(std::string("RegistrarDestroyed ") + key), 1) << key;
  }
  EXPECT_EQ(trace_.CountStartingWith("RegistrarDestroyed "), 11);
  ASSERT_EQ(trace_.Count("EngineDestroyed"), 1);
  // The registrars, and with them the plugins, go while the engine is still there.
  const auto engine_destroyed = std::find(lines.begin(), lines.end(), "EngineDestroyed");
  EXPECT_EQ(std::count_if(engine_destroyed, lines.end(),
                          [](const std::string& line) { return line.rfind("RegistrarDestroyed ", 0) == 0; }),
            0);
}

// The engine finds the data folder beside the program, not in the working directory.
class FromAnotherWorkingDirectoryTest : public FlutterContentTest {
 protected:
  void SetUp() override {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    ChildOptions elsewhere;
    elsewhere.working_directory = temporary;
    Start(elsewhere);
  }
};

TEST_F(FromAnotherWorkingDirectoryTest, ShowsTheApplicationsFrame) {
  const RECT client = ClientRectOf(window_);
  EXPECT_GE(trace_.Count(FrameLine(client.right, client.bottom)), 1);
}

}  // namespace
