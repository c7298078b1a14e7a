#ifndef UPDATER_WINDOWS_UPDATE_CHANNEL_H_
#define UPDATER_WINDOWS_UPDATE_CHANNEL_H_

#include <base_win/win32_owners.h>
#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/update_status.h"
#include "updater.h"

namespace torquenix::update {

// The status as the application gets it: {"state", "version", "build", "critical", "notesUrl",
// "received", "total"}, the fields that do not apply left out.
flutter::EncodableMap StatusMap(const UpdateStatus& status);

// The desktop program's end of the channel kUpdateChannelName (torquenix/shared_names.h):
//   kUpdateStateMethod        the status map;
//   kUpdateCheckNowMethod     a check at once (the schedule goes on);
//   kInstallAndRestartMethod  with a setup ready: the program closes without asking, installs it and
//                             starts again (true); without one an error "NOT_READY";
//   kUpdateStateChangedMethod to the application, with the status map, on every change.
// Changes come from the updater's thread; a message-only window brings them to the window's thread,
// where the channel lives.
class UpdateChannel {
 public:
  // |close_for_install| closes the program's window without asking; it is called on the window's
  // thread after installAndRestart was accepted.
  UpdateChannel(Updater& updater, std::function<void()> close_for_install);
  ~UpdateChannel();
  UpdateChannel(const UpdateChannel&) = delete;
  UpdateChannel& operator=(const UpdateChannel&) = delete;

  // Serves the channel on |messenger| until Detach; |messenger| must stay until then.
  void Attach(flutter::BinaryMessenger* messenger);
  void Detach();

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void SendState();

  Updater& updater_;
  std::function<void()> close_for_install_;
  std::optional<flutter::MethodChannel<flutter::EncodableValue>> channel_;
  UniqueWindowClass window_class_;
  UniqueWindow window_;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_CHANNEL_H_
