// The Windows side of the start-up benchmark. Runs under Wine for a whole benchmark run and reads one
// command line per line on its standard input (UTF-8). For each it starts the program, waits for a
// top-level window of that process, or of a process it started (a launcher's program), to be shown,
// and writes on its standard output the microseconds from just before the process was created to the
// show, measured with QueryPerformanceCounter; or "error <reason>". The program that showed it is then
// ended. Standard input at its end ends the stopwatch.
#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <windows.h>
#include <tlhelp32.h>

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

// The process that started |process_id|, 0 when unknown.
DWORD ParentOf(DWORD process_id) {
  const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == process_id) return entry.th32ParentProcessID;
  }
  return 0;
}

// The process whose visible top-level window shows, |process_id| or one it started; 0 while none does.
// Polled: Wine delivers no window events of other processes to an event hook.
DWORD ShowingProcess(DWORD process_id) {
  struct Search {
    DWORD process_id;
    DWORD found;
  } search{process_id, 0};
  EnumWindows(
      [](HWND window, LPARAM data) {
        auto* const search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (IsWindowVisible(window) && (owner == search->process_id || ParentOf(owner) == search->process_id)) {
          search->found = owner;
        }
        return search->found != 0 ? FALSE : TRUE;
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
  DWORD shown_by = 0;
  // A millisecond between looks. A process that ends meanwhile showed nothing, unless it ended well
  // having started the one that shows (a launcher).
  while (GetTickCount64() < deadline) {
    const bool ended = WaitForSingleObject(process.get(), 1) != WAIT_TIMEOUT;
    DWORD code = 0;
    if (ended && (!GetExitCodeProcess(process.get(), &code) || code != 0)) break;
    shown_by = ShowingProcess(information.dwProcessId);
    if (shown_by != 0) {
      shown_at = Now();
      break;
    }
  }
  TerminateProcess(process.get(), 0);
  WaitForSingleObject(process.get(), kPatienceMs);
  if (shown_by != 0 && shown_by != information.dwProcessId) {
    const UniqueKernelHandle shown(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, shown_by));
    if (shown) {
      TerminateProcess(shown.get(), 0);
      WaitForSingleObject(shown.get(), kPatienceMs);
    }
  }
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
