#include "listen_gate.h"

#include <windows.h>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>

#include <optional>
#include <string>
#include <utility>

#include "environment.h"

namespace {

// How often the event is looked at while the application waits for it.
constexpr UINT kLookIntervalMs = 50;

std::function<void()> waiting_listen;
UniqueKernelHandle listen_event;
UINT_PTR look_timer = 0;

void CALLBACK LookAtEvent(HWND, UINT, UINT_PTR, DWORD) {
  if (WaitForSingleObject(listen_event.get(), 0) != WAIT_OBJECT_0) return;
  KillTimer(nullptr, look_timer);
  listen_event.reset();
  if (auto listen = std::exchange(waiting_listen, nullptr)) listen();
}

}  // namespace

void WhenAllowedToListen(std::function<void()> listen) {
  const std::optional<std::string> name = EnvironmentVariable(L"STANDIN_LISTEN_EVENT");
  const std::optional<std::wstring> wide_name = name ? Utf16FromUtf8(*name) : std::nullopt;
  if (wide_name) {
    // Opened, or made when the test has not made it yet.
    listen_event.reset(CreateEventW(nullptr, TRUE, FALSE, wide_name->c_str()));
  }
  if (!listen_event) {
    listen();
    return;
  }
  waiting_listen = std::move(listen);
  look_timer = SetTimer(nullptr, 0, kLookIntervalMs, LookAtEvent);
  if (look_timer == 0) {
    listen_event.reset();
    if (auto now = std::exchange(waiting_listen, nullptr)) now();
  }
}
