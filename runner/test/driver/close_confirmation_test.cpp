// WM_CLOSE makes TORQUENIX.exe ask "Sair" with Yes and No: No leaves the window as it was, Yes ends the
// program with exit code 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "child_process.h"
#include "desktop_windows.h"
#include "torquenix_under_test.h"

namespace {

struct ChildControl {
  HWND window;
  int id;
  std::wstring class_name;
  std::wstring text;
  LONG style;
  bool visible;
};

// EnumChildWindows also visits nested children, so controls inside other controls are listed too.
// The handles are gathered first, with the vector passed through the LPARAM because a callback
// lambda cannot capture, and each one's properties are read afterwards.
std::vector<ChildControl> ControlsOf(HWND dialog) {
  std::vector<HWND> children;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM windows) {
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  std::vector<ChildControl> controls;
  for (const HWND child : children) {
    controls.push_back({child, GetDlgCtrlID(child), ClassNameOf(child), TitleOf(child),
                        GetWindowLongW(child, GWL_STYLE), IsWindowVisible(child) != FALSE});
  }
  return controls;
}

class CloseConfirmationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(torquenix_.Started()) << "CreateProcessW failed, error " << torquenix_.StartError();
    window_ = torquenix_.Window();
    ASSERT_NE(window_, nullptr);
    outer_rect_ = OuterRectOf(window_);
    box_ = RequestClose(window_, torquenix_.Id());
    ASSERT_NE(box_, nullptr);
  }

  ShownTorquenix torquenix_;
  HWND window_ = nullptr;
  RECT outer_rect_{};
  HWND box_ = nullptr;
};

TEST_F(CloseConfirmationTest, AsksSairWithTheQuestionAndYesAndNo) {
  EXPECT_EQ(TitleOf(box_), L"Sair");
  EXPECT_EQ(GetWindow(box_, GW_OWNER), window_);
  const std::vector<ChildControl> controls = ControlsOf(box_);

  std::vector<std::wstring> texts;
  std::set<int> buttons;
  bool shows_icon = false;
  for (const ChildControl& control : controls) {
    // Hidden controls are not part of what the user is asked, so they count neither as text nor as
    // buttons.
    if (!control.visible) {
      continue;
    }
    if (_wcsicmp(control.class_name.c_str(), L"Static") == 0) {
      texts.push_back(control.text);
      // The static type is a number in the low bits, not a flag, so it is masked out and compared
      // whole: style 0x50020003 gives 3, which is SS_ICON.
      shows_icon = shows_icon || (control.style & SS_TYPEMASK) == SS_ICON;
    } else if (_wcsicmp(control.class_name.c_str(), L"Button") == 0) {
      buttons.insert(control.id);
    }
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Tem certeza que deseja sair do sistema?"), texts.end());
  // The set must match exactly, so a further visible button with another id fails as well.
  EXPECT_EQ(buttons, (std::set<int>{IDYES, IDNO}));
  EXPECT_TRUE(shows_icon);
}

TEST_F(CloseConfirmationTest, NoLeavesTheWindowAsItWas) {
  AnswerBox(box_, IDNO);
  // The box belongs to another process, so its end is waited for before the main window is
  // examined.
  ASSERT_TRUE(WaitUntil([this] { return !IsWindow(box_); }));
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(TitleOf(window_), kWindowTitle);
  const RECT rect = OuterRectOf(window_);
  EXPECT_TRUE(EqualRect(&rect, &outer_rect_));
  // A timeout of 0 only asks: no exit code means the program is still running.
  EXPECT_EQ(torquenix_.WaitForExit(0), std::nullopt);
}

TEST_F(CloseConfirmationTest, YesEndsTheProgramWithExitCodeZero) {
  AnswerBox(box_, IDYES);
  // No exit code within the time differs from 0u too, so a program that hangs fails here.
  EXPECT_EQ(torquenix_.WaitForExit(kPatienceMs), 0u);
  EXPECT_FALSE(IsWindow(window_));
}

}  // namespace
