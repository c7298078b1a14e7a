// Win32Window in this process: the minimum size, the quit message, the class's lifetime, module and
// failed registration, the content child, the DPI change and the window's last message. The windows stay
// hidden.
#include "win32_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_windows.h"
#include "import_patch.h"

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
  explicit TestWindow(bool created_result = true) : created_result_(created_result) {}

  bool Open(const PhysicalSize& minimum_size = {400, 480}) {
    static int serial = 0;
    title_ = L"win32_window_test " + std::to_wstring(++serial);
    return OpenHostWindow(title_, {10, 10}, {640, 480}, minimum_size);
  }

  HWND Native() const { return FindWindowW(kWindowClass, title_.c_str()); }

  using Win32Window::AttachContent;

  UINT LastMessageHandled() const { return last_message_handled_; }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    last_message_handled_ = message;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }

  bool HandleCreated() override { return created_result_; }

 private:
  bool created_result_;
  std::wstring title_;
  UINT last_message_handled_ = 0;
};

struct MinimumSizeCase {
  PhysicalSize minimum_size;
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

// The class name already registered for the program's module, by code that is not Win32Window's: the
// window's own registration fails, and a window of the class would not get the window's procedure.
TEST(Win32WindowTest, FailedClassRegistrationFailsTheOpenWithoutAWindow) {
  WNDCLASSW other_class{};
  other_class.lpfnWndProc = DefWindowProcW;
  other_class.hInstance = GetModuleHandleW(nullptr);
  other_class.lpszClassName = kWindowClass;
  ASSERT_NE(RegisterClassW(&other_class), 0);
  {
    TestWindow window;
    EXPECT_FALSE(window.Open());
    EXPECT_EQ(window.Native(), nullptr);
  }
  EXPECT_TRUE(UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr)));
}

// The module handles that this program's code gives RegisterClassW and UnregisterClassW for the window
// class, seen through the program's imports of the two functions.
class ClassModuleCalls {
 public:
  ClassModuleCalls()
      : register_patch_("user32.dll", "RegisterClassW", reinterpret_cast<void*>(&Register)),
        unregister_patch_("user32.dll", "UnregisterClassW", reinterpret_cast<void*>(&Unregister)) {
    active_ = this;
  }
  ~ClassModuleCalls() { active_ = nullptr; }

  ClassModuleCalls(const ClassModuleCalls&) = delete;
  ClassModuleCalls& operator=(const ClassModuleCalls&) = delete;

  bool Watching() const { return register_patch_.Original() != nullptr && unregister_patch_.Original() != nullptr; }

  const std::vector<HINSTANCE>& Registered() const { return registered_; }
  const std::vector<HINSTANCE>& Unregistered() const { return unregistered_; }

 private:
  static ATOM WINAPI Register(const WNDCLASSW* window_class) {
    if (std::wstring(window_class->lpszClassName) == kWindowClass) {
      active_->registered_.push_back(window_class->hInstance);
    }
    return reinterpret_cast<decltype(&RegisterClassW)>(active_->register_patch_.Original())(window_class);
  }
  static BOOL WINAPI Unregister(const wchar_t* class_name, HINSTANCE instance) {
    if (std::wstring(class_name) == kWindowClass) {
      active_->unregistered_.push_back(instance);
    }
    return reinterpret_cast<decltype(&UnregisterClassW)>(active_->unregister_patch_.Original())(class_name, instance);
  }

  static inline ClassModuleCalls* active_ = nullptr;
  ImportPatch register_patch_;
  ImportPatch unregister_patch_;
  std::vector<HINSTANCE> registered_;
  std::vector<HINSTANCE> unregistered_;
};

TEST(Win32WindowTest, ClassIsUnregisteredForTheModuleItWasRegisteredFor) {
  ClassModuleCalls calls;
  ASSERT_TRUE(calls.Watching());
  {
    TestWindow window;
    ASSERT_TRUE(window.Open());
  }
  const HINSTANCE program = GetModuleHandleW(nullptr);
  EXPECT_EQ(calls.Registered(), std::vector<HINSTANCE>{program});
  // The last window's teardown may unregister more than once; every call must name the module.
  ASSERT_FALSE(calls.Unregistered().empty());
  for (const HINSTANCE instance : calls.Unregistered()) {
    EXPECT_EQ(instance, program);
  }
}

// What GWLP_USERDATA of a window holds once the window procedure has handled WM_NCDESTROY, the last
// message of every window, seen by a hook on this thread that runs after each window procedure.
class UserDataAfterNcDestroy {
 public:
  UserDataAfterNcDestroy() : hook_(SetWindowsHookExW(WH_CALLWNDPROCRET, Record, nullptr, GetCurrentThreadId())) {
    active_ = this;
  }
  ~UserDataAfterNcDestroy() {
    UnhookWindowsHookEx(hook_);
    active_ = nullptr;
  }

  UserDataAfterNcDestroy(const UserDataAfterNcDestroy&) = delete;
  UserDataAfterNcDestroy& operator=(const UserDataAfterNcDestroy&) = delete;

  bool Watching() const { return hook_ != nullptr; }

  // One entry per WM_NCDESTROY of a window of the class.
  const std::vector<LONG_PTR>& Values() const { return values_; }

 private:
  static LRESULT CALLBACK Record(int code, WPARAM wparam, LPARAM lparam) {
    const auto* const call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && call->message == WM_NCDESTROY && ClassNameOf(call->hwnd) == kWindowClass) {
      active_->values_.push_back(GetWindowLongPtrW(call->hwnd, GWLP_USERDATA));
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline UserDataAfterNcDestroy* active_ = nullptr;
  HHOOK hook_;
  std::vector<LONG_PTR> values_;
};

TEST(Win32WindowTest, LastMessageReachesTheObjectAndLeavesTheWindowWithoutIt) {
  UserDataAfterNcDestroy user_data;
  ASSERT_TRUE(user_data.Watching());
  TestWindow window;
  ASSERT_TRUE(window.Open());
  ASSERT_TRUE(DestroyWindow(window.Native()));
  EXPECT_EQ(window.LastMessageHandled(), static_cast<UINT>(WM_NCDESTROY));
  EXPECT_EQ(user_data.Values(), std::vector<LONG_PTR>{0});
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
