#include "update_channel.h"

#include <flutter/standard_method_codec.h>
#include <torquenix/shared_names.h>

#include <string>

namespace torquenix::update {

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

// Posted by the updater's thread to the channel's window: the status changed.
constexpr UINT kStateChangedMessage = WM_APP + 1;
// Posted by installAndRestart to itself: the window closes once the call has been answered.
constexpr UINT kCloseForInstallMessage = WM_APP + 2;
constexpr wchar_t kWindowClassName[] = L"TORQUENIX_UPDATE_CHANNEL";

}  // namespace

EncodableMap StatusMap(const UpdateStatus& status) {
  EncodableMap map{{EncodableValue("state"), EncodableValue(UpdateStateName(status.state))}};
  if (status.version) {
    map[EncodableValue("version")] = EncodableValue(*status.version);
  }
  if (status.build) {
    map[EncodableValue("build")] = EncodableValue(status.build->ToString());
  }
  if (status.critical) {
    map[EncodableValue("critical")] = EncodableValue(*status.critical);
  }
  if (status.notes_url) {
    map[EncodableValue("notesUrl")] = EncodableValue(*status.notes_url);
  }
  if (status.received) {
    // EncodableValue has no unsigned 64-bit type, so byte counts travel as std::int64_t.
    map[EncodableValue("received")] = EncodableValue(static_cast<std::int64_t>(*status.received));
  }
  if (status.total) {
    map[EncodableValue("total")] = EncodableValue(static_cast<std::int64_t>(*status.total));
  }
  return map;
}

UpdateChannel::UpdateChannel(Updater& updater, std::function<void()> close_for_install)
    : updater_(updater), close_for_install_(std::move(close_for_install)) {}

// The listener, the call handler and the window's user data all refer to this object or its
// window, so they are removed before the members go.
UpdateChannel::~UpdateChannel() { Detach(); }

void UpdateChannel::Attach(flutter::BinaryMessenger* messenger) {
  Detach();
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClassName;
  window_class_ = UniqueWindowClass(window_class);
  window_.reset(CreateWindowExW(0, kWindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  if (window_) {
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const HWND window = window_.get();
    updater_.SetListener([window] { PostMessageW(window, kStateChangedMessage, 0, 0); });
  }

  channel_.emplace(messenger, kUpdateChannelName, &flutter::StandardMethodCodec::GetInstance());
  channel_->SetMethodCallHandler([this](const flutter::MethodCall<EncodableValue>& call,
                                        std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
    const std::string& method = call.method_name();
    if (method == kUpdateStateMethod) {
      result->Success(EncodableValue(StatusMap(updater_.Status())));
    } else if (method == kUpdateCheckNowMethod) {
      updater_.CheckNow();
      result->Success();
    } else if (method == kInstallAndRestartMethod) {
      const std::optional<ReadyUpdate> ready = updater_.Ready();
      if (!ready) {
        result->Error("NOT_READY", "no update is ready to be installed");
        return;
      }
      updater_.InstallAtExit(*ready, true);
      result->Success(EncodableValue(true));
      // After the answer: the window goes, and the engine with it.
      if (window_) {
        PostMessageW(window_.get(), kCloseForInstallMessage, 0, 0);
      } else if (close_for_install_) {
        close_for_install_();
      }
    } else {
      result->NotImplemented();
    }
  });
}

void UpdateChannel::Detach() {
  // First, so that the updater is told to stop posting before the window is destroyed.
  updater_.SetListener(nullptr);
  if (channel_) {
    // The messenger holds the handler, which captures |this|; destroying the channel object alone
    // would leave it registered.
    channel_->SetMethodCallHandler(nullptr);
    channel_.reset();
  }
  // The window goes before its class, because a class with a window still open cannot be
  // unregistered.
  window_.reset();
  window_class_.reset();
}

// Sends the status as it is now, not as it was when the message was posted. If it changes twice
// before the first message is handled, both messages carry the second status.
void UpdateChannel::SendState() {
  if (channel_) {
    channel_->InvokeMethod(kUpdateStateChangedMethod,
                           std::make_unique<EncodableValue>(StatusMap(updater_.Status())));
  }
}

LRESULT CALLBACK UpdateChannel::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* const self = reinterpret_cast<UpdateChannel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kStateChangedMessage) {
    if (self != nullptr) {
      self->SendState();
    }
    return 0;
  }
  if (message == kCloseForInstallMessage) {
    if (self != nullptr && self->close_for_install_) {
      self->close_for_install_();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace torquenix::update
