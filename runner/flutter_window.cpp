#include "flutter_window.h"

#include <optional>

#include "plugin_registration.h"
#include "support_events.h"

FlutterWindow::FlutterWindow(const flutter::ProjectDescription& project) : project_(project) {}

FlutterWindow::~FlutterWindow() { view_controller_.reset(); }

bool FlutterWindow::HandleCreated() {
  if (!Win32Window::HandleCreated()) {
    return false;
  }
  const RECT bounds = ClientBounds();
  // Assigning installs the new controller before a previous one is destroyed.
  view_controller_ =
      std::make_unique<flutter::FlutterViewController>(bounds.right - bounds.left, bounds.bottom - bounds.top, project_);
  // The controller has already said why on standard error; it stays until the window goes.
  if (view_controller_->engine() == nullptr || view_controller_->view() == nullptr) {
    return false;
  }
  LogEngineStarted();
  // Before the view becomes the content, so that no frame is shown without the plugins.
  RegisterAppPlugins(*view_controller_->engine());
  AttachContent(view_controller_->view()->GetNativeWindow());
  // The window stays hidden until there is something to show in it.
  view_controller_->engine()->SetNextFrameCallback([this] {
    ShowNormal();
    LogFirstFrame();
  });
  view_controller_->ForceRedraw();
  return true;
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (view_controller_) {
    const std::optional<LRESULT> engine_result =
        view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (engine_result) {
      return *engine_result;
    }
    if (message == WM_FONTCHANGE) {
      view_controller_->engine()->ReloadSystemFonts();
    }
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void FlutterWindow::HandleDestroyed() {
  view_controller_.reset();
  Win32Window::HandleDestroyed();
}
