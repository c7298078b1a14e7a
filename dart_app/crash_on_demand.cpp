#include "crash_on_demand.h"

#include <base_win/file_version.h>
#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "environment.h"

// The start of this module in memory, which is its instance handle; provided by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

enum class Crash { kAccessViolation, kThread, kTerminate };

constexpr wchar_t kWindowClass[] = L"standin_crash_on_demand";
constexpr UINT kCrashMessage = WM_APP;

// Through a variable the compiler cannot see through, so that the write is really made and fails as
// an access violation, not as whatever else the compiler might put in place of undefined behaviour.
int* volatile null_target = nullptr;

void WriteThroughNull() { *null_target = 1; }

DWORD WINAPI WriteThroughNullOnThread(void*) {
  WriteThroughNull();
  return 0;
}

std::optional<Crash> AskedCrash() {
  const std::optional<std::string> value = EnvironmentVariable(L"STANDIN_CRASH");
  if (value == "access-violation") return Crash::kAccessViolation;
  if (value == "thread") return Crash::kThread;
  if (value == "terminate") return Crash::kTerminate;
  return std::nullopt;
}

LRESULT CALLBACK CrashWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kCrashMessage) return DefWindowProcW(window, message, wparam, lparam);
  switch (static_cast<Crash>(wparam)) {
    case Crash::kAccessViolation:
      WriteThroughNull();
      break;
    case Crash::kThread: {
      const HANDLE thread = CreateThread(nullptr, 0, WriteThroughNullOnThread, nullptr, 0, nullptr);
      if (thread != nullptr) CloseHandle(thread);
      break;
    }
    case Crash::kTerminate:
      std::terminate();
  }
  return 0;
}

// The four-part fixed file version of the running program's version block ("19.1.1.410"); empty when
// it has none.
std::string RunningBuild() {
  std::wstring program(32768, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  return FixedFileVersion(program);
}

}  // namespace

void CrashAtStartIfAsked() {
  const std::optional<std::string> build = EnvironmentVariable(L"STANDIN_CRASH_AT_START");
  if (build && !build->empty() && *build == RunningBuild()) WriteThroughNull();
}

void CrashLaterIfAsked() {
  const std::optional<Crash> crash = AskedCrash();
  if (!crash) return;
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = CrashWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);
  // A message-only window of the UI thread, alive until the crash ends the process.
  const HWND window =
      CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (window != nullptr) PostMessageW(window, kCrashMessage, static_cast<WPARAM>(*crash), 0);
}
