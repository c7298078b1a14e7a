// The floor of a launcher in the start-up benchmark: a Windows program that does nothing but start the
// program its command line names (with the rest of the line) and end.
#include <windows.h>

#include <string>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* command_line, int) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) return 1;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}
