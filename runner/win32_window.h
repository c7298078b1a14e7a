#ifndef RUNNER_WIN32_WINDOW_H_
#define RUNNER_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

// A position on the screen.
struct ScreenPoint {
  int32_t x;
  int32_t y;
};

// A width and height on the screen; 0 in a minimum size means no minimum in that direction.
struct ScreenSize {
  int32_t width;
  int32_t height;
};

// The program's top-level window: it keeps a second copy of the program from opening a window of its
// own, places itself by the monitor's DPI, keeps a minimum size, follows the system's light or dark
// title bar, asks before closing, and keeps one child window, the content, filling its client area.
// Subclasses add behaviour through the three virtual hooks.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at |origin| with the outer size |size|, both given at 96 DPI and
  // scaled to the DPI of the monitor at |origin|; |minimum_size| is in physical pixels. False when
  // another copy of the program runs (its window is brought forward instead), when the window cannot
  // be created, or when HandleCreated fails.
  bool OpenHostWindow(const std::wstring& title, const ScreenPoint& origin, const ScreenSize& size,
                      const ScreenSize& minimum_size);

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

  // Shows the window in its normal state; true when it was visible before.
  bool ShowNormal();

  // Makes |content| the child window that fills the client area and gives it the focus.
  void AttachContent(HWND content);

  RECT ClientBounds();

 private:
  void Teardown();

  bool quit_when_closed_ = false;
  HWND native_window_ = nullptr;
  HWND content_window_ = nullptr;
};

// Gives |window| the dark title bar when the user's apps use the dark theme, the light one when they
// use the light theme; leaves it alone when the setting cannot be read.
void ApplySystemTheme(HWND window);

// The process's one window class for Win32Window, registered on first use, and the minimum size that
// the windows of the class keep.
class WindowClassRegistry {
 public:
  static WindowClassRegistry& Instance();

  // Registers the class first when it is not registered.
  std::wstring AcquireClassName();
  void ReleaseClass();

  ScreenSize MinimumSize() const;
  void SetMinimumSize(const ScreenSize& minimum_size);

 private:
  WindowClassRegistry() = default;

  bool is_registered_ = false;
  // The module the class was registered for, which unregistering must name again.
  HINSTANCE instance_ = nullptr;
  ScreenSize minimum_size_{0, 0};
};

#endif  // RUNNER_WIN32_WINDOW_H_
