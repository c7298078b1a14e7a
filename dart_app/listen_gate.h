#ifndef DART_APP_LISTEN_GATE_H_
#define DART_APP_LISTEN_GATE_H_

#include <functional>

// Runs |listen| now, or, when STANDIN_LISTEN_EVENT names an event, once that event is set: so that a
// test can have the desktop program receive second starts before the application listens. Runs on
// this thread, from its message loop; once per process.
void WhenAllowedToListen(std::function<void()> listen);

#endif  // DART_APP_LISTEN_GATE_H_
