#include "win32_window.h"

#include <base_win/win32_owners.h>
#include <dwmapi.h>
#include <flutter_windows.h>

#include "resource.h"
#include "running_instance.h"
#include "start_failure.h"
#include "version.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// Held by the first copy of the program for as long as it runs.
constexpr char kSingleInstanceMutexName[] = "mutex";

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kUseImmersiveDarkModeAttribute = 20;

constexpr double kBaseDpi = 96.0;

// Number of Win32Window objects alive; the class is unregistered once the last one is gone.
int32_t live_window_count = 0;

// Lets the system scale the title bar and frame with the DPI; looked up by name because older systems
// lack the function.
void EnableNonClientDpiScalingIfAvailable(HWND window) {
  const UniqueLibrary user32(LoadLibraryA("User32.dll"));
  if (!user32) {
    return;
  }
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  // GetProcAddress returns a function pointer of another type; the cast to it goes through the generic
  // void(*)() only to keep GCC's -Wcast-function-type quiet, which exempts that type.
  const auto function = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
  if (function != nullptr) {
    function(window);
  }
}

int32_t ScaleToDpi(int32_t value, double scale) { return static_cast<int32_t>(value * scale); }

// Whether the area that a WM_SETTINGCHANGE names, |lparam|, is the colour set, whose change includes a
// switch between the light and the dark theme; the system does not promise its case.
bool NamesColorSet(LPARAM lparam) {
  const auto* const area = reinterpret_cast<const wchar_t*>(lparam);
  return area != nullptr && CompareStringOrdinal(area, -1, L"ImmersiveColorSet", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

Win32Window::Win32Window() { ++live_window_count; }

Win32Window::~Win32Window() {
  --live_window_count;
  Teardown();
}

bool Win32Window::OpenHostWindow(const std::wstring& title, const ScreenPoint& origin, const ScreenSize& size,
                                 const ScreenSize& minimum_size) {
  UniqueKernelHandle mutex(CreateMutexA(nullptr, FALSE, kSingleInstanceMutexName));
  const DWORD create_error = mutex ? ERROR_SUCCESS : GetLastError();
  // Abandoned: the copy that owned it ended without letting go (it crashed or was ended) while some
  // process still had the mutex open. This thread owns it now, and no copy runs.
  const DWORD wait = WaitForSingleObject(mutex.get(), 0);
  const DWORD wait_error = wait == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    const HWND running = FindRunningInstanceWindow(WindowClassRegistry::Instance().AcquireClassName());
    if (running != nullptr) {
      RaiseWindow(running);
    } else if (wait == WAIT_FAILED) {
      ReportStartFailure(StartFailure::kSingleInstanceGuard, create_error != ERROR_SUCCESS ? create_error : wait_error,
                         L"", L"" TORQUENIX_PRODUCT_NAME);
    }
    return false;
  }
  // Never closed: owning the mutex until the process ends is what tells later starts that we run.
  mutex.release();

  Teardown();
  const std::wstring class_name = WindowClassRegistry::Instance().AcquireClassName();

  const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  const double scale = FlutterDesktopGetDpiForMonitor(monitor) / kBaseDpi;
  const HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                      ScaleToDpi(origin.x, scale), ScaleToDpi(origin.y, scale),
                                      ScaleToDpi(size.width, scale), ScaleToDpi(size.height, scale), nullptr,
                                      nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    ReportStartFailure(StartFailure::kWindow, GetLastError(), L"", L"" TORQUENIX_PRODUCT_NAME);
    return false;
  }
  WindowClassRegistry::Instance().SetMinimumSize(minimum_size);
  ApplySystemTheme(window);
  return HandleCreated();
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Answered here, before any subclass or the engine, so that no one can close without asking.
  if (message == WM_CLOSE) {
    if (MessageBoxW(window, L"Tem certeza que deseja sair do sistema?", L"Sair", MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
      DestroyWindow(window);
    }
    return 0;
  }
  if (message == WM_NCCREATE) {
    auto* const self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingIfAvailable(window);
    self->native_window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Empty for the few messages that come before WM_NCCREATE.
  auto* const self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The window's last message: the object still gets it, but nothing after it can find the object,
  // which may be gone by then.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  if (self != nullptr) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      native_window_ = nullptr;
      Teardown();
      if (quit_when_closed_) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_SIZE: {
      const RECT bounds = ClientBounds();
      if (content_window_ != nullptr) {
        MoveWindow(content_window_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (content_window_ != nullptr) {
        SetFocus(content_window_);
      }
      return 0;
    case WM_GETMINMAXINFO: {
      const ScreenSize minimum_size = WindowClassRegistry::Instance().MinimumSize();
      auto* const limits = reinterpret_cast<MINMAXINFO*>(lparam);
      if (minimum_size.width != 0) {
        limits->ptMinTrackSize.x = minimum_size.width;
      }
      if (minimum_size.height != 0) {
        limits->ptMinTrackSize.y = minimum_size.height;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_DPICHANGED: {
      const auto* const suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
    case WM_SETTINGCHANGE:
      // A switch between light and dark apps, in the settings or by a scheduler, is announced only
      // this way; the colorization message comes with a new accent colour alone. The value is read
      // now, when the setting has been stored.
      if (NamesColorSet(lparam)) {
        ApplySystemTheme(window);
      }
      return DefWindowProcW(window, message, wparam, lparam);
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::HandleCreated() { return true; }

void Win32Window::HandleDestroyed() {}

bool Win32Window::ShowNormal() { return ShowWindow(native_window_, SW_SHOWNORMAL) != 0; }

void Win32Window::AttachContent(HWND content) {
  content_window_ = content;
  SetParent(content, native_window_);
  const RECT bounds = ClientBounds();
  MoveWindow(content, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
  SetFocus(content_window_);
}

RECT Win32Window::ClientBounds() {
  RECT bounds{};
  GetClientRect(native_window_, &bounds);
  return bounds;
}

void Win32Window::Teardown() {
  HandleDestroyed();
  if (native_window_ != nullptr) {
    DestroyWindow(native_window_);
    native_window_ = nullptr;
  }
  if (live_window_count == 0) {
    WindowClassRegistry::Instance().ReleaseClass();
  }
}

void ApplySystemTheme(HWND window) {
  DWORD apps_use_light_theme = 0;
  DWORD size = sizeof(apps_use_light_theme);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &apps_use_light_theme,
                   &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = apps_use_light_theme == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kUseImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

WindowClassRegistry& WindowClassRegistry::Instance() {
  static WindowClassRegistry registry;
  return registry;
}

std::wstring WindowClassRegistry::AcquireClassName() {
  if (!is_registered_) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32Window::WindowProcedure;
    instance_ = GetModuleHandleW(nullptr);
    window_class.hInstance = instance_;
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClassName;
    RegisterClassW(&window_class);
    // Set even when the registration failed: CreateWindowExW then fails, and OpenHostWindow with it.
    is_registered_ = true;
  }
  return kWindowClassName;
}

void WindowClassRegistry::ReleaseClass() {
  UnregisterClassW(kWindowClassName, instance_);
  is_registered_ = false;
}

ScreenSize WindowClassRegistry::MinimumSize() const { return minimum_size_; }

void WindowClassRegistry::SetMinimumSize(const ScreenSize& minimum_size) { minimum_size_ = minimum_size; }
