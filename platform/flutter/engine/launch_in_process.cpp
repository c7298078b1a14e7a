#include "launch.h"

// Without an application binary to load, the application is whoever in this process talks through
// FlutterDesktopEngineSendFromDart: there is nothing to start.
bool LaunchApplication(FlutterDesktopEngine&, const char*) {
  return true;
}
