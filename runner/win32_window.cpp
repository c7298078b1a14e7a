#include "win32_window.h"

#include <torquenix/shared_names.h>

#include <optional>
#include <utility>

#include "close_confirmation.h"
#include "resource.h"
#include "system_theme.h"
#include "window_placement.h"

namespace {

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

// The window class of every Win32Window, registered for the program's module while any Win32Window
// lives, and unregistered with the last one; null when RegisterClassW fails. UI thread only.
std::shared_ptr<const UniqueWindowClass> SharedWindowClass() {
  static std::weak_ptr<const UniqueWindowClass> shared;
  if (std::shared_ptr<const UniqueWindowClass> registered = shared.lock()) {
    return registered;
  }
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = Win32Window::WindowProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kWindowClassName;
  auto registered = std::make_shared<const UniqueWindowClass>(window_class);
  if (!*registered) {
    return nullptr;
  }
  shared = registered;
  return registered;
}

}  // namespace

Win32Window::Win32Window() : window_class_(SharedWindowClass()) {}

Win32Window::~Win32Window() { Teardown(); }

bool Win32Window::OpenHostWindow(const std::wstring& title, const LogicalPoint& origin, const LogicalSize& size,
                                 const PhysicalSize& minimum_size) {
  Teardown();
  window_creation_error_ = ERROR_SUCCESS;
  // Without its class the window cannot be created; said here rather than left to CreateWindowExW, with
  // the error it would give.
  if (!window_class_) {
    window_creation_error_ = ERROR_CANNOT_FIND_WND_CLASS;
    return false;
  }
  const UINT dpi = DpiOfMonitorNearest(origin);
  const PhysicalPoint scaled_origin = ScaleToDpi(origin, dpi);
  const PhysicalSize scaled_size = ScaleToDpi(size, dpi);
  PixelRect bounds{scaled_origin.x, scaled_origin.y, scaled_origin.x + scaled_size.width,
                   scaled_origin.y + scaled_size.height};
  // Where the window was closed last, when that is stored and still fits today's monitors.
  show_maximized_ = false;
  if (const std::optional<RestoredPlacement> restored =
          PlacementForThisStart(PixelSize{minimum_size.width, minimum_size.height})) {
    bounds = restored->normal;
    show_maximized_ = restored->maximized;
  }
  const HWND window = CreateWindowExW(0, window_class_->name().c_str(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                      bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    window_creation_error_ = GetLastError();
    return false;
  }
  minimum_size_ = minimum_size;
  ApplySystemTheme(window);
  return HandleCreated();
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Answered here, before any subclass or the engine, so that no one can close without asking.
  if (message == WM_CLOSE) {
    auto* const self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const std::optional<std::string> update = self != nullptr ? self->ReadyUpdateVersion() : std::nullopt;
    if (UserConfirmsClose(window, update)) {
      if (self != nullptr && update) {
        self->HandleUpdateAccepted();
      }
      // For the next start; a placement that cannot be stored does not keep the window open.
      RememberPlacement(window);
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
      auto* const limits = reinterpret_cast<MINMAXINFO*>(lparam);
      if (minimum_size_.width != 0) {
        limits->ptMinTrackSize.x = minimum_size_.width;
      }
      if (minimum_size_.height != 0) {
        limits->ptMinTrackSize.y = minimum_size_.height;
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

void Win32Window::CloseUnasked() {
  if (native_window_ != nullptr) {
    RememberPlacement(native_window_);
    DestroyWindow(native_window_);
  }
}

void Win32Window::HandleDestroyed() {}

bool Win32Window::ShowNormal() { return ShowWindow(native_window_, SW_SHOWNORMAL) != 0; }

bool Win32Window::ShowAsPlaced() {
  // Maximized only at the first show: later shows (a second start's raise restores) are normal.
  return ShowWindow(native_window_, std::exchange(show_maximized_, false) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) != 0;
}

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
}
