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

#endif  // DART_APP_CRASH_ON_DEMAND_H_
