#ifndef RUNNER_PLAIN_WINDOW_H_
#define RUNNER_PLAIN_WINDOW_H_

#include "win32_window.h"

// The host window without content, shown as soon as it exists. Stands in for the Flutter content
// window, which shows itself at the engine's first frame instead.
class PlainWindow : public Win32Window {
 protected:
  bool HandleCreated() override {
    if (!Win32Window::HandleCreated()) {
      return false;
    }
    ShowNormal();
    return true;
  }
};

#endif  // RUNNER_PLAIN_WINDOW_H_
