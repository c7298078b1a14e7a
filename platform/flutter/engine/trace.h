#ifndef TORQUENIX_ENGINE_TRACE_H_
#define TORQUENIX_ENGINE_TRACE_H_

#include <string_view>

// Appends |event| as one line to the file that the environment variable FLUTTER_STANDIN_TRACE names,
// when it is set; does nothing otherwise. Lets tests that run a program in another process see what
// its engine did and in which order. Events: "Frame <width>x<height>", "ReloadSystemFonts",
// "RegistrarDestroyed <key>", "EngineDestroyed".
void TraceEngineEvent(std::string_view event);

#endif  // TORQUENIX_ENGINE_TRACE_H_
