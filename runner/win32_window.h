#ifndef RUNNER_WIN32_WINDOW_H_
#define RUNNER_WIN32_WINDOW_H_

#include <base_win/win32_owners.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "window_geometry.h"

// The program's top-level window: it places itself by the monitor's DPI, or where it was closed last
// (window_placement.h), keeps a minimum size, follows the system's light or dark title bar, asks before
// closing (and then remembers its placement), and keeps one child window, the content, filling its
// client area. Subclasses add behaviour through the three virtual hooks.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at |origin| with the outer size |size|, both scaled to the DPI of the
  // monitor nearest to |origin|, unless a placement stored at an earlier close fits today's monitors:
  // then at that placement's normal rectangle; the window cannot be made smaller than |minimum_size|. False when the
  // window class could not be registered, when the window cannot be created, or when HandleCreated
  // fails. A window left from an earlier call is destroyed first.
  bool OpenHostWindow(const std::wstring& title, const LogicalPoint& origin, const LogicalSize& size,
                      const PhysicalSize& minimum_size);

  // The Win32 error that kept the last OpenHostWindow from creating the native window; ERROR_SUCCESS
  // when it was created (a false result then came from HandleCreated).
  DWORD WindowCreationError() const { return window_creation_error_; }

  // True: the destruction of the window ends the thread's message loop.
  void SetQuitWhenClosed(bool quit_when_closed);

  // The class's window procedure.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  // Every message after WM_NCCREATE except WM_CLOSE, which the window procedure answers itself.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // The native window exists and is still hidden; false makes OpenHostWindow fail.
  virtual bool HandleCreated();

  // The window is going away; called at the start of every Teardown.
  virtual void HandleDestroyed();

  // The version of a downloaded update that closing installs, for the close question; none by default.
  virtual std::optional<std::string> ReadyUpdateVersion() const { return std::nullopt; }
  // The user answered Yes to a close question that announced that update.
  virtual void HandleUpdateAccepted() {}

  // Closes the window as a Yes to the close question does, without asking.
  void CloseUnasked();

  // Shows the window in its normal state; true when it was visible before.
  bool ShowNormal();

  // Shows the window for the first time: maximized when it was closed maximized at the last start
  // (placement memory), else in its normal state; true when it was visible before.
  bool ShowAsPlaced();

  // Makes |content| the child window that fills the client area and gives it the focus.
  void AttachContent(HWND content);

  RECT ClientBounds();

 private:
  void Teardown();

  // The window class, shared with every other live Win32Window: a module registers a class name once.
  // Null when it could not be registered. Declared first, so that it goes last, after the window.
  std::shared_ptr<const UniqueWindowClass> window_class_;
  bool quit_when_closed_ = false;
  // The placement stored at the last close was maximized: the first show maximizes.
  bool show_maximized_ = false;
  HWND native_window_ = nullptr;
  HWND content_window_ = nullptr;
  DWORD window_creation_error_ = ERROR_SUCCESS;
  // Not set until the window exists: what the system asks while it creates the window gets its own
  // defaults.
  PhysicalSize minimum_size_{0, 0};
};

#endif  // RUNNER_WIN32_WINDOW_H_
