#ifndef DART_APP_CRASH_ON_DEMAND_H_
#define DART_APP_CRASH_ON_DEMAND_H_

// Failures that tests of the desktop program's crash reporting ask the application for, through the
// environment variable STANDIN_CRASH:
//   access-violation  a write through a null pointer on the UI thread
//   thread            the same write on a thread of its own
//   terminate         std::terminate on the UI thread
// Each happens after the page that the application showed before this call is on the screen: the
// request goes through the UI thread's message queue behind the engine's frame. Any other value, or
// none, does nothing.
void CrashLaterIfAsked();

// A build that cannot start, for the tests of the launcher's probation: when STANDIN_CRASH_AT_START
// equals the running program's four-part build (its version block's fixed file version, such as
// 19.1.1.410), the same write through a null pointer, at once, before the engine draws a first frame.
void CrashAtStartIfAsked();

#endif  // DART_APP_CRASH_ON_DEMAND_H_
