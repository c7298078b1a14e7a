#ifndef RUNNER_START_FORWARDING_H_
#define RUNNER_START_FORWARDING_H_

#include <windows.h>

#include <optional>

#include "forwarded_start.h"

// A second start hands its arguments and working directory to the running copy's window as a
// WM_COPYDATA message (forwarded_start.h says what it carries).

// The dwData of our WM_COPYDATA: "TQN" and the format's number, 1. Any other program may send the
// window WM_COPYDATA with data of its own; the tag tells ours apart.
inline constexpr ULONG_PTR kForwardedStartTag = 0x54514E01;

// How long a second start waits for the running copy to take the message; a copy that hangs does not
// keep it waiting longer.
inline constexpr UINT kForwardTimeoutMs = 10000;

// This process's start: its entry-point arguments as the program collects them, and its working
// directory.
ForwardedStart ThisStart();

// Sends |start| to |running|, the running copy's window, after allowing that copy to take the
// foreground (the raise that follows is then allowed on a real desktop). False, with a diagnostic
// note, when the start cannot be encoded or the copy did not take it.
bool SendForwardedStart(HWND running, const ForwardedStart& start);

// The start that a WM_COPYDATA carries; none, with a diagnostic note, for any message that is not
// ours or not well-formed: another tag, more than kMaxForwardedStartBytes, too many arguments, text
// that is not UTF-8.
std::optional<ForwardedStart> ReceiveForwardedStart(const COPYDATASTRUCT& message);

#endif  // RUNNER_START_FORWARDING_H_
