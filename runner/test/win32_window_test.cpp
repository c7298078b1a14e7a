// Win32Window in this process: the minimum size, the quit message, the class's lifetime, the content
// child and the DPI change. The windows stay hidden.
#include "win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "desktop_windows.h"

namespace {

constexpr wchar_t kWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

bool ClassIsRegistered() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  return GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClass, &window_class) != FALSE;
}

// Opens its window with a title of its own and exposes what the tests look at.
class TestWindow : public Win32Window {
 public:
  explicit TestWindow(bool created_result = true) : created_result(created_result) {}

  bool Open(const ScreenSize& minimum_size = {400, 480}) {
    static int serial = 0;
    title = L"win32_window_test " + std::to_wstring(++serial);
    return OpenHostWindow(title, {10, 10}, {640, 480}, minimum_size);
  }

  HWND Native() const { return FindWindowW(kWindowClass, title.c_str()); }

  using Win32Window::AttachContent;

 protected:
  bool HandleCreated() override { return created_result; }

 private:
  bool created_result;
  std::wstring title;
};

struct MinimumSizeCase {
  ScreenSize minimum_size;
  POINT expected_min_track_size;
};

// The record starts out with 7 x 9; a component of 0 leaves the record's value alone.
const MinimumSizeCase kMinimumSizeCases[] = {
    {{400, 480}, {400, 480}},
    {{0, 480}, {7, 480}},
    {{400, 0}, {400, 9}},
};

TEST(Win32WindowTest, MinimumSizeSetsEachNonZeroComponentOfTheTrackingMinimum) {
  for (const MinimumSizeCase& test_case : kMinimumSizeCases) {
    TestWindow window;
    ASSERT_TRUE(window.Open(test_case.minimum_size));
    MINMAXINFO limits{};
    limits.ptMinTrackSize = {7, 9};
    limits.ptMaxTrackSize = {3000, 2000};
    SendMessageW(window.Native(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, test_case.expected_min_track_size.x);
    EXPECT_EQ(limits.ptMinTrackSize.y, test_case.expected_min_track_size.y);
    EXPECT_EQ(limits.ptMaxTrackSize.x, 3000);
    EXPECT_EQ(limits.ptMaxTrackSize.y, 2000);
  }
}

std::optional<WPARAM> TakeQuitMessage() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      return message.wParam;
    }
  }
  return std::nullopt;
}

TEST(Win32WindowTest, DestroyedWindowPostsQuitWithZeroOnlyWhenAsked) {
  for (const bool quit_when_closed : {true, false}) {
    TestWindow window;
    ASSERT_TRUE(window.Open());
    window.SetQuitWhenClosed(quit_when_closed);
    const HWND native = window.Native();
    ASSERT_TRUE(DestroyWindow(native));
    EXPECT_EQ(TakeQuitMessage(), quit_when_closed ? std::optional<WPARAM>(0) : std::nullopt);
  }
}

TEST(Win32WindowTest, FailedHandleCreatedFailsTheOpenAndTheWindowGoesWithTheObject) {
  HWND native = nullptr;
  {
    TestWindow window(false);
    EXPECT_FALSE(window.Open());
    native = window.Native();
    EXPECT_TRUE(IsWindow(native));
  }
  EXPECT_FALSE(IsWindow(native));
}

TEST(Win32WindowTest, ClassStaysRegisteredWhileAnyWindowObjectLives) {
  auto idle = std::make_unique<TestWindow>();
  {
    TestWindow opened;
    ASSERT_TRUE(opened.Open());
  }
  // No window of the class is left, so nothing but the idle object keeps the class.
  EXPECT_TRUE(ClassIsRegistered());
  idle.reset();
  EXPECT_FALSE(ClassIsRegistered());
}

TEST(Win32WindowTest, ContentFillsTheClientAreaAndFollowsItsSize) {
  TestWindow window;
  ASSERT_TRUE(window.Open());
  // The content starts as the child of a window of its own, as the engine's view does.
  const HWND holder = CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  const HWND content = CreateWindowExW(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, holder,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
  window.AttachContent(content);
  EXPECT_EQ(GetParent(content), window.Native());

  for (const SIZE outer : {SIZE{640, 480}, SIZE{900, 700}}) {
    SetWindowPos(window.Native(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window.Native(), &client);
    const RECT placed = RectInParent(content);
    EXPECT_TRUE(EqualRect(&placed, &client)) << outer.cx << " x " << outer.cy;
  }
  DestroyWindow(holder);
}

TEST(Win32WindowTest, DpiChangeTakesTheSuggestedRectangle) {
  TestWindow window;
  ASSERT_TRUE(window.Open());
  RECT suggested{100, 50, 700, 650};
  EXPECT_EQ(SendMessageW(window.Native(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
            0);
  const RECT placed = OuterRectOf(window.Native());
  EXPECT_TRUE(EqualRect(&placed, &suggested));
}

}  // namespace
