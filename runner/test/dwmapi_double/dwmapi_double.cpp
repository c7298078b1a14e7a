// A stand-in for the system's dwmapi.dll that records the calls it receives, so that the tests see what
// the program asks of the window manager. It appends one line per event to the file named by the
// environment variable TORQUENIX_DWM_LOG:
//   load
//   DwmSetWindowAttribute window=<hex> attribute=<n> value=<n> size=<n> visible=<0|1>
// value is the 4-byte value pointed to (0xffffffff when the size is not 4); visible tells whether the
// window was visible at the time of the call.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void AppendToLog(const std::string& line) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"TORQUENIX_DWM_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  const HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute,
                                                                       const void* value, DWORD size) {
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
