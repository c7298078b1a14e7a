// The window that TORQUENIX.exe opens: class, title, placement by DPI, minimum size, and that it is
// created hidden and shown afterwards.
#include <gtest/gtest.h>
#include <shellscalingapi.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "stored_placement.h"
#include "theme_setting.h"
#include "torquenix_under_test.h"

namespace {

struct Placement {
  UINT dpi;
  RECT outer_rect;
};

// The origin (10, 10) and the size 1280 x 720 at 96 DPI, worked out by hand for each DPI.
constexpr Placement kPlacements[] = {
    {96, {10, 10, 1290, 730}},
    {144, {15, 15, 1935, 1095}},
};

// The DPI of the Wine prefix the test runs in, 96 unless TORQUENIX_TEST_DPI says otherwise.
UINT ConfiguredDpi() {
  const char* dpi = std::getenv("TORQUENIX_TEST_DPI");
  return dpi == nullptr ? 96 : static_cast<UINT>(std::atoi(dpi));
}

class HostWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Any stored theme value makes the program set the title-bar attribute, which the double records.
    theme_.SetDword(1);
    torquenix_ = std::make_unique<ShownTorquenix>();
    ASSERT_TRUE(torquenix_->Started()) << "CreateProcessW failed, error " << torquenix_->StartError();
    window_ = torquenix_->Window();
    ASSERT_NE(window_, nullptr);
  }

  // A first start: nothing stored from a window closed by another test.
  StoredPlacement stored_placement_;
  ThemeSetting theme_;
  DwmCallLog dwm_calls_;
  std::unique_ptr<ShownTorquenix> torquenix_;
  HWND window_ = nullptr;
};

TEST_F(HostWindowTest, HasTheClassAndTheTitle) {
  EXPECT_EQ(ClassNameOf(window_), kWindowClass);
  EXPECT_EQ(TitleOf(window_), kWindowTitle);
}

TEST_F(HostWindowTest, IsCreatedHiddenAndShownAfterwards) {
  ASSERT_EQ(dwm_calls_.Loads(), 1);
  const auto calls = dwm_calls_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, window_);
  EXPECT_FALSE(calls[0].window_was_visible);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_FALSE(IsZoomed(window_));
}

TEST_F(HostWindowTest, OuterRectangleIsScaledToTheMonitorDpi) {
  const UINT dpi = ConfiguredDpi();
  UINT monitor_dpi_x = 0;
  UINT monitor_dpi_y = 0;
  ASSERT_EQ(GetDpiForMonitor(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI,
                             &monitor_dpi_x, &monitor_dpi_y),
            S_OK);
  ASSERT_EQ(monitor_dpi_x, dpi) << "the Wine prefix does not have the DPI the test was started for";

  const Placement* expected = nullptr;
  for (const Placement& placement : kPlacements) {
    expected = placement.dpi == dpi ? &placement : expected;
  }
  ASSERT_NE(expected, nullptr) << "no placement worked out for " << dpi << " DPI";
  const RECT rect = OuterRectOf(window_);
  EXPECT_EQ(rect.left, expected->outer_rect.left);
  EXPECT_EQ(rect.top, expected->outer_rect.top);
  EXPECT_EQ(rect.right, expected->outer_rect.right);
  EXPECT_EQ(rect.bottom, expected->outer_rect.bottom);
}

TEST_F(HostWindowTest, CannotBeMadeSmallerThanTheUnscaledMinimum) {
  ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  const RECT rect = OuterRectOf(window_);
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 480);
}

}  // namespace
