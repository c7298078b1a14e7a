#ifndef TORQUENIX_ENGINE_WINDOWS_VIEW_H_
#define TORQUENIX_ENGINE_WINDOWS_VIEW_H_

#include <base_win/win32_owners.h>
#include <flutter_windows.h>

#include <functional>

#include "../engine.h"
#include "page.h"

// The engine's view: a child window that shows the application's page. It starts as a message-only
// window; the host makes it a child of its own window with SetParent.
//
// Frames are drawn into a bitmap on a message posted to the view, not in WM_PAINT: a child of a
// hidden window is never asked to paint, and its host waits for the first frame before showing
// itself. WM_PAINT only copies the latest frame. Frames start once the application has run.
struct FlutterDesktopView {
 public:
  explicit FlutterDesktopView(FlutterDesktopEngine& engine) : engine_(engine) {}
  ~FlutterDesktopView();
  FlutterDesktopView(const FlutterDesktopView&) = delete;
  FlutterDesktopView& operator=(const FlutterDesktopView&) = delete;

  // Makes the window, |width| by |height| physical pixels. False when it cannot be made.
  bool Create(int width, int height);

  // Null once the window is gone (its parent's destruction takes it along).
  HWND window() const { return window_; }

  // Runs |start| from the view's message queue, so that whoever created the view finishes its own
  // set-up first; the first frame follows. From then on the engine's messages to the application are
  // delivered from that queue too.
  void StartApplication(std::function<void()> start);

  void ShowPage(Page page);

  // Asks for a new frame; requests made before it is drawn are served by one frame.
  void RequestFrame();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ProduceFrame();
  // Copies the latest frame onto |target|.
  void CopyFrameTo(HDC target) const;

  FlutterDesktopEngine& engine_;
  HWND window_ = nullptr;
  std::function<void()> start_application_;
  bool application_started_ = false;
  bool frame_requested_ = false;
  Page page_;
  UniqueGdiObject<HBITMAP> frame_;
  SIZE frame_size_ = {};
};

#endif  // TORQUENIX_ENGINE_WINDOWS_VIEW_H_
