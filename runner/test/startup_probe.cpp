// Runs start-up pieces of TORQUENIX.exe on their own, for the driver to observe from outside. A GUI
// program like TORQUENIX.exe, so it starts without a console.
//   startup_probe.exe console      opens the debug console, writes one line through each of the
//                                  C and C++ standard output and error streams, and waits to be ended
//   startup_probe.exe arguments ...  writes each entry-point argument, the word "arguments" first, as
//                                  hexadecimal UTF-8 bytes on a line of its own to standard output
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "debug_console.h"
#include "entrypoint_arguments.h"

namespace {

// Longer than any test waits for the probe.
constexpr DWORD kLifetimeMs = 60000;

void WriteToDebugConsole() {
  AttachDebugConsole();
  std::printf("probe: C standard output\n");
  std::fflush(stdout);
  std::fprintf(stderr, "probe: C standard error\n");
  std::cout << "probe: C++ standard output" << std::endl;
  std::cerr << "probe: C++ standard error" << std::endl;
  Sleep(kLifetimeMs);
}

void WriteEntrypointArguments() {
  // Plain \n line ends.
  _setmode(_fileno(stdout), _O_BINARY);
  for (const std::string& argument : CollectEntrypointArguments()) {
    for (const unsigned char byte : argument) {
      std::printf("%02x", byte);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* command_line, int) {
  const std::wstring arguments = command_line;
  if (arguments.rfind(L"console", 0) == 0) {
    WriteToDebugConsole();
    return 0;
  }
  if (arguments.rfind(L"arguments", 0) == 0) {
    WriteEntrypointArguments();
    return 0;
  }
  return 2;
}
