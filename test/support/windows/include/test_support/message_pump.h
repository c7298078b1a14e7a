#ifndef TEST_SUPPORT_MESSAGE_PUMP_H_
#define TEST_SUPPORT_MESSAGE_PUMP_H_

#include <windows.h>

#include <functional>

// How long the tests wait for something that normally takes a fraction of a second. Reaching it is a
// failure: the bound only keeps a broken program from hanging the run.
inline constexpr DWORD kPatienceMs = 20000;

// Handles the messages that wait for this thread, once: the window procedures of the thread's windows
// run, and so does whatever the engine posted to itself.
void ProcessPendingMessages();

// Polls |condition|, handling this thread's messages between polls, until it holds or |timeout_ms|
// passes. Returns the last result.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = kPatienceMs);

#endif  // TEST_SUPPORT_MESSAGE_PUMP_H_
