#ifndef RUNNER_FLUTTER_WINDOW_H_
#define RUNNER_FLUTTER_WINDOW_H_

#include <flutter/flutter_view_controller.h>
#include <flutter/project_description.h>
#include <windows.h>

#include <functional>
#include <memory>

#include "forwarded_start_channel.h"
#include "update_channel.h"
#include "updater.h"
#include "win32_window.h"

// The host window with the Flutter engine's view as its content. Once the native window exists it
// starts the engine on the project, registers the application's plugins with it, makes the view the
// content and shows the window at the engine's first frame. Every message is offered to the engine
// before the window's own handling.
class FlutterWindow : public Win32Window {
 public:
  // With |updater| (which must outlive the window), the window serves the update channel, starts the
  // updater after the first frame and lets it answer the close question.
  explicit FlutterWindow(const flutter::ProjectDescription& project, torquenix::update::Updater* updater = nullptr);
  // The forwarded-start channel lets go of the engine's messenger, then the view controller goes (the
  // view and the engine with it), then the project, then the base.
  ~FlutterWindow() override;

  // |listener| runs once, at the first frame, after the window is shown.
  void SetFirstFrameListener(std::function<void()> listener) { first_frame_listener_ = std::move(listener); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool HandleCreated() override;
  void HandleDestroyed() override;
  std::optional<std::string> ReadyUpdateVersion() const override;
  void HandleUpdateAccepted() override;

 private:
  // WM_COPYDATA from a later start: the start goes to the application, or waits for it.
  LRESULT TakeCopyData(LPARAM lparam);

  flutter::ProjectDescription project_;
  // Second starts for the application, kept from the window's creation on.
  ForwardedStartChannel forwarded_starts_;
  torquenix::update::Updater* updater_;
  std::function<void()> first_frame_listener_;
  // The update that the last close question named: a Yes agrees to that setup only. Set while the
  // question is asked (ReadyUpdateVersion), on the window's thread.
  mutable std::optional<torquenix::update::ReadyUpdate> asked_update_;
  // The update channel while the engine runs; none without an updater.
  std::unique_ptr<torquenix::update::UpdateChannel> update_channel_;
  // Released with reset(), which empties the pointer before it destroys the controller: destroying the
  // view sends this window messages, and they must find no controller rather than one half destroyed.
  std::unique_ptr<flutter::FlutterViewController> view_controller_;
};

#endif  // RUNNER_FLUTTER_WINDOW_H_
