// A stand-in for the system's dwmapi.dll that records what the program asks of the window manager, so
// that the tests see it. Loaded through the program's import table, it also watches the program from
// inside: from the first attribute call on (the program sets the title-bar theme right after creating
// its window, when a theme value is stored), it records each top-level window of that thread being
// shown, with the number of frames the engine had produced by then, and each call of the program's
// code to CoUninitialize. It appends one line per event to the file named by the environment
// variable TORQUENIX_DWM_LOG:
//   load
//   DwmSetWindowAttribute window=<hex> attribute=<n> value=<n> size=<n> visible=<0|1>
//   show window=<hex> frames=<n>
//   CoUninitialize
// value is the 4-byte value pointed to (0xffffffff when the size is not 4); visible tells whether the
// window was visible at the time of the call; frames counts the "Frame" lines of the engine's trace
// file (FLUTTER_STANDIN_TRACE) at the time the window is shown.
#include <base_win/win32_owners.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "../import_patch.h"

namespace {

std::optional<std::wstring> EnvironmentPath(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return std::nullopt;
  }
  return std::wstring(path, length);
}

void AppendToLog(const std::string& line) {
  const std::optional<std::wstring> path = EnvironmentPath(L"TORQUENIX_DWM_LOG");
  if (!path) {
    return;
  }
  const UniqueFileHandle log(CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) {
    return;
  }
  DWORD written = 0;
  WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int FramesInEngineTrace() {
  const std::optional<std::wstring> path = EnvironmentPath(L"FLUTTER_STANDIN_TRACE");
  if (!path) {
    return 0;
  }
  const UniqueFileHandle trace(CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!trace) {
    return 0;
  }
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(trace.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  int frames = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    frames += line.rfind("Frame ", 0) == 0 ? 1 : 0;
  }
  return frames;
}

// Sees every message sent to a window of the thread before the window does.
LRESULT CALLBACK WatchShows(int code, WPARAM wparam, LPARAM lparam) {
  const auto* const message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam != FALSE &&
      GetParent(message->hwnd) == nullptr) {
    char line[96];
    std::snprintf(line, sizeof(line), "show window=%llx frames=%d\n",
                  static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(message->hwnd)), FramesInEngineTrace());
    AppendToLog(line);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void WINAPI RecordCoUninitialize();

// The program's import of CoUninitialize, pointed at RecordCoUninitialize.
ImportPatch& CoUninitializePatch() {
  static ImportPatch patch("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&RecordCoUninitialize));
  return patch;
}

void WINAPI RecordCoUninitialize() {
  AppendToLog("CoUninitialize\n");
  reinterpret_cast<decltype(&CoUninitialize)>(CoUninitializePatch().Original())();
}

void StartWatching() {
  // Not from DllMain: the loader lock is held there, and the thread may have no windows yet.
  [[maybe_unused]] static const HHOOK hook =
      SetWindowsHookExW(WH_CALLWNDPROC, WatchShows, nullptr, GetCurrentThreadId());
  CoUninitializePatch();
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute,
                                                                       const void* value, DWORD size) {
  StartWatching();
  DWORD number = 0xffffffff;
  if (size == sizeof(number)) {
    std::memcpy(&number, value, sizeof(number));
  }
  char line[160];
  std::snprintf(line, sizeof(line), "DwmSetWindowAttribute window=%llx attribute=%lu value=%lu size=%lu visible=%d\n",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)), attribute, number, size,
                IsWindowVisible(window) ? 1 : 0);
  AppendToLog(line);
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    AppendToLog("load\n");
  }
  return TRUE;
}
