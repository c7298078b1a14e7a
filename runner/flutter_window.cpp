#include "flutter_window.h"

#include <optional>

#include "plugin_registration.h"

FlutterWindow::FlutterWindow(const flutter::ProjectDescription& project) : project(project) {}

FlutterWindow::~FlutterWindow() { view_controller.reset(); }

bool FlutterWindow::HandleCreated() {
  if (!Win32Window::HandleCreated()) {
    return false;
  }
  const RECT bounds = ClientBounds();
  // Assigning installs the new controller before a previous one is destroyed.
  view_controller =
      std::make_unique<flutter::FlutterViewController>(bounds.right - bounds.left, bounds.bottom - bounds.top, project);
  // The controller has already said why on standard error; it stays until the window goes.
  if (view_controller->engine() == nullptr || view_controller->view() == nullptr) {
    return false;
  }
  // Before the view becomes the content, so that no frame is shown without the plugins.
  RegisterAppPlugins(*view_controller->engine());
  AttachContent(view_controller->view()->GetNativeWindow());
  // The window stays hidden until there is something to show in it.
  view_controller->engine()->SetNextFrameCallback([this] { ShowNormal(); });
  view_controller->ForceRedraw();
  return true;
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (view_controller) {
    const std::optional<LRESULT> engine_result =
        view_controller->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (engine_result) {
      return *engine_result;
    }
    if (message == WM_FONTCHANGE) {
      view_controller->engine()->ReloadSystemFonts();
    }
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void FlutterWindow::HandleDestroyed() {
  view_controller.reset();
  Win32Window::HandleDestroyed();
}
