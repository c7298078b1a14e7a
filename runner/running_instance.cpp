/*
 * Finds the window of a running copy of this program and brings a window to the front. The search
 * walks the top-level windows of one class and compares the file name of each owner's executable
 * with this process's own; raising is a separate step on whatever window it is given.
 */
#include "running_instance.h"

#include <base_win/win32_owners.h>

namespace {

// Long enough for any path the system hands out, extended-length ones included.
constexpr DWORD kPathCapacity = 32768;

// Splits at the last separator of either kind; a path without one is returned whole.
std::wstring FileNamePart(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring OwnExecutableFileName() {
  std::wstring path(kPathCapacity, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), kPathCapacity));
  return FileNamePart(path);
}

// Empty when the process cannot be queried (it ended, or it is not ours to look into).
std::wstring ExecutableFileNameOfProcess(DWORD process_id) {
  const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) {
    return {};
  }
  std::wstring path(kPathCapacity, L'\0');
  // In: the buffer's capacity. Out: the characters written, without the terminator, to which the
  // string is then cut.
  DWORD length = kPathCapacity;
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
    return {};
  }
  path.resize(length);
  return FileNamePart(path);
}

// Ordinal, so the result does not depend on the user's locale; TRUE ignores case.
bool SameFileName(const std::wstring& first, const std::wstring& second) {
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

HWND FindRunningInstanceWindow(const std::wstring& class_name) {
  const std::wstring own_name = OwnExecutableFileName();
  for (HWND window = FindWindowExW(nullptr, nullptr, class_name.c_str(), nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, class_name.c_str(), nullptr)) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // A process that can't be queried gives an empty name, which does not match ours, so the
    // search goes on with the window after it.
    if (SameFileName(ExecutableFileNameOfProcess(process_id), own_name)) {
      return window;
    }
  }
  return nullptr;
}

void RaiseWindow(HWND window) {
  const HWND foreground = GetForegroundWindow();
  const DWORD this_thread = GetCurrentThreadId();
  const DWORD foreground_thread = GetWindowThreadProcessId(foreground, nullptr);
  AttachThreadInput(foreground_thread, this_thread, TRUE);
  // Topmost and straight back: this lifts the window above the others without pinning it there.
  // The zeros are ignored because of the NOMOVE and NOSIZE flags.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  SetFocus(window);
  SetActiveWindow(window);
  // Undoes the attachment above; left joined, the two threads would go on sharing input state.
  AttachThreadInput(foreground_thread, this_thread, FALSE);
}
