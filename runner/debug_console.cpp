/*
 * Points the C, C++ and engine streams at a new console; nothing changes when AllocConsole fails,
 * as with a console already attached.
 */
#include "debug_console.h"

#include <flutter_windows.h>
#include <io.h>

#include <cstdio>
#include <ios>

void AttachDebugConsole() {
  if (!AllocConsole()) {
    return;
  }
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}
