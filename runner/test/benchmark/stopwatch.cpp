// The Windows side of the start-up benchmark. Runs under Wine for a whole benchmark run and reads one
// command line per line on its standard input (UTF-8). For each it starts the program, waits for a
// top-level window of that process to be shown, and writes on its standard output the microseconds
// from just before the process was created to the show, measured with QueryPerformanceCounter; or
// "error <reason>". The program is then ended. Standard input at its end ends the stopwatch.
#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <windows.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Longer than any start takes; reaching it means the program never showed a window.
constexpr DWORD kPatienceMs = 60000;

int64_t Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

// Whether a top-level window of the process is visible. Polled: Wine delivers no window events of
// other processes to an event hook.
bool ShowsTopLevelWindow(DWORD process_id) {
  struct Search {
    DWORD process_id;
    bool found;
  } search{process_id, false};
  EnumWindows(
      [](HWND window, LPARAM data) {
        auto* const search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        search->found = owner == search->process_id && IsWindowVisible(window);
        return search->found ? FALSE : TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Starts |command_line| and returns the microseconds until its first top-level window was shown.
std::optional<int64_t> TimeToFirstShow(const std::wstring& command_line, std::string& failure) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION information{};
  std::wstring writable_command_line = command_line;
  const int64_t started_at = Now();
  if (!CreateProcessW(nullptr, writable_command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &information)) {
    failure = "cannot start the program";
    return std::nullopt;
  }
  const UniqueKernelHandle process(information.hProcess);
  const UniqueKernelHandle thread(information.hThread);

  const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
  int64_t shown_at = 0;
  // A millisecond between looks; a process that ends meanwhile showed nothing.
  while (WaitForSingleObject(process.get(), 1) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
    if (ShowsTopLevelWindow(information.dwProcessId)) {
      shown_at = Now();
      break;
    }
  }
  TerminateProcess(process.get(), 0);
  WaitForSingleObject(process.get(), kPatienceMs);
  if (shown_at == 0) {
    failure = "the program showed no window";
    return std::nullopt;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return (shown_at - started_at) * 1000000 / frequency.QuadPart;
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::optional<std::wstring> command_line = Utf16FromUtf8(line);
    if (!command_line) {
      std::cout << "error the command line is not UTF-8" << std::endl;
      continue;
    }
    std::string failure;
    const std::optional<int64_t> microseconds = TimeToFirstShow(*command_line, failure);
    if (microseconds) {
      std::cout << *microseconds << std::endl;
    } else {
      std::cout << "error " << failure << std::endl;
    }
  }
  return 0;
}
