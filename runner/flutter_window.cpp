#include "flutter_window.h"

#include <optional>

#include "diagnostic_note.h"
#include "plugin_registration.h"
#include "start_forwarding.h"
#include "support_events.h"

FlutterWindow::FlutterWindow(const flutter::ProjectDescription& project, torquenix::update::Updater* updater)
    : project_(project), updater_(updater) {}

FlutterWindow::~FlutterWindow() {
  // The channels let go of the engine's messenger before the engine goes.
  forwarded_starts_.Detach();
  update_channel_.reset();
  view_controller_.reset();
}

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
  forwarded_starts_.Attach(view_controller_->engine()->messenger());
  if (updater_ != nullptr) {
    update_channel_ = std::make_unique<torquenix::update::UpdateChannel>(*updater_, [this] { CloseUnasked(); });
    update_channel_->Attach(view_controller_->engine()->messenger());
  }
  AttachContent(view_controller_->view()->GetNativeWindow());
  // The window stays hidden until there is something to show in it.
  view_controller_->engine()->SetNextFrameCallback([this] {
    ShowAsPlaced();
    LogFirstFrame();
    if (first_frame_listener_) {
      first_frame_listener_();
    }
    // After the first frame, so that the updater adds nothing to the start; its work runs on a
    // thread of its own.
    if (updater_ != nullptr) {
      updater_->Start();
    }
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
  if (message == WM_COPYDATA) {
    return TakeCopyData(lparam);
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

LRESULT FlutterWindow::TakeCopyData(LPARAM lparam) {
  std::optional<ForwardedStart> start = ReceiveForwardedStart(*reinterpret_cast<const COPYDATASTRUCT*>(lparam));
  if (!start) {
    return FALSE;
  }
  const std::size_t argument_count = start->arguments.size();
  if (!forwarded_starts_.Accept(std::move(*start))) {
    NoteDiagnostic("handed-on start refused: too many wait for the application");
    return FALSE;
  }
  LogForwardedStart(argument_count);
  return TRUE;
}

std::optional<std::string> FlutterWindow::ReadyUpdateVersion() const {
  asked_update_ = updater_ != nullptr ? updater_->Ready() : std::nullopt;
  return asked_update_ ? std::optional(asked_update_->version) : std::nullopt;
}

void FlutterWindow::HandleUpdateAccepted() {
  if (updater_ != nullptr && asked_update_) {
    updater_->InstallAtExit(*asked_update_, false);
  }
}

void FlutterWindow::HandleDestroyed() {
  // Before the engine, and its messenger with it, goes.
  forwarded_starts_.Detach();
  update_channel_.reset();
  view_controller_.reset();
  Win32Window::HandleDestroyed();
}
