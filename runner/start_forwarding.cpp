/*
 * Both ends of handing a start to the running copy. The second start collects its arguments and
 * directory with ThisStart and passes them to SendForwardedStart, which encodes them and waits for
 * the window's answer. The running copy gives the message to ReceiveForwardedStart, which checks
 * tag, size and pointer before decoding. Failures are noted as diagnostics and returned, not
 * thrown.
 */
#include "start_forwarding.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "diagnostic_note.h"
#include "entrypoint_arguments.h"
#include "text_conversion.h"

namespace {

// The first call gives the size with the terminator, the second the length without it. A length
// not below the size means the directory changed to a longer one in between; the result is then
// empty, as for any failure.
std::string CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) {
    return {};
  }
  std::wstring directory(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, directory.data());
  if (length == 0 || length >= size) {
    return {};
  }
  directory.resize(length);
  return NarrowFromWide(directory.c_str());
}

}  // namespace

ForwardedStart ThisStart() { return ForwardedStart{CollectEntrypointArguments(), CurrentDirectory()}; }

bool SendForwardedStart(HWND running, const ForwardedStart& start) {
  const std::optional<std::vector<uint8_t>> message = EncodeForwardedStart(start);
  if (!message) {
    NoteDiagnostic("this start is too large to hand to the running copy");
    return false;
  }
  DWORD running_process = 0;
  GetWindowThreadProcessId(running, &running_process);
  // Refused when this process may not give the foreground away itself (it is not in the foreground);
  // the raise then does what the system allows.
  AllowSetForegroundWindow(running_process);

  COPYDATASTRUCT data{};
  data.dwData = kForwardedStartTag;
  data.cbData = static_cast<DWORD>(message->size());
  // The cast is only there because lpData is not const. |message| owns the bytes and must outlive
  // the send.
  data.lpData = const_cast<uint8_t*>(message->data());
  DWORD_PTR taken = FALSE;
  // This return value tells only whether the window answered in time; its answer arrives in
  // |taken|. A window found hung ends the wait early.
  if (!SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                           kForwardTimeoutMs, &taken)) {
    NoteDiagnostic("the running copy did not answer the handed-on start (error " + std::to_string(GetLastError()) +
                   ")");
    return false;
  }
  // The receiving window has to return TRUE explicitly; a 0, as from a window that does not handle
  // the message, counts as a refusal.
  if (taken != TRUE) {
    NoteDiagnostic("the running copy refused the handed-on start");
    return false;
  }
  return true;
}

std::optional<ForwardedStart> ReceiveForwardedStart(const COPYDATASTRUCT& message) {
  if (message.dwData != kForwardedStartTag) {
    NoteDiagnostic("WM_COPYDATA ignored: not a handed-on start (tag " + std::to_string(message.dwData) + ")");
    return std::nullopt;
  }
  // Checked before the data is touched: the size is the sender's word only.
  if (message.cbData > kMaxForwardedStartBytes) {
    NoteDiagnostic("WM_COPYDATA ignored: " + std::to_string(message.cbData) + " bytes, more than 64 KiB");
    return std::nullopt;
  }
  // A null pointer with size 0 passes and reaches the decoder as an empty span.
  if (message.lpData == nullptr && message.cbData != 0) {
    NoteDiagnostic("WM_COPYDATA ignored: no data");
    return std::nullopt;
  }
  // Only a view: the data belongs to the message and is valid only while that is being handled.
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(message.lpData), message.cbData);
  auto decoded = DecodeForwardedStart(bytes);
  if (const auto* rejection = std::get_if<ForwardedStartRejection>(&decoded)) {
    NoteDiagnostic(std::string("WM_COPYDATA ignored: handed-on start ") + DescribeRejection(*rejection));
    return std::nullopt;
  }
  return std::move(std::get<ForwardedStart>(decoded));
}
