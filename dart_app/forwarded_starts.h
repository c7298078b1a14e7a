#ifndef DART_APP_FORWARDED_STARTS_H_
#define DART_APP_FORWARDED_STARTS_H_

#include <flutter_standin_app.h>

#include <functional>
#include <string>
#include <vector>

// A later start of the desktop program, which the running copy handed on to the application.
struct ForwardedStartSeen {
  std::vector<std::string> arguments;
  std::string working_directory;
};

// Listens on the desktop program's "torquenix/instance" channel, as the application does: takes the
// starts that came before it listened ("takeForwardedStarts"), then each later one as the desktop
// program sends it ("forwardedStart"). |on_start| gets every one, in the order they came. Once per
// process.
void ListenForForwardedStarts(const FlutterStandinEngineServices& services,
                              std::function<void(const ForwardedStartSeen&)> on_start);

#endif  // DART_APP_FORWARDED_STARTS_H_
