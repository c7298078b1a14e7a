/*
 * Lets the system split the process's command line; a failed split gives an empty list.
 */
#include "entrypoint_arguments.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <base_win/win32_owners.h>

#include "text_conversion.h"

std::vector<std::string> CollectEntrypointArguments() {
  int count = 0;
  const UniqueLocalMemory<LPWSTR> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!arguments) {
    return {};
  }
  std::vector<std::string> result;
  // Index 0 is the program name: app.exe a b gives count 3 and two results.
  for (int index = 1; index < count; ++index) {
    result.push_back(NarrowFromWide(arguments.get()[index]));
  }
  return result;
}
