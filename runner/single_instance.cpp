#include "single_instance.h"

#include "start_forwarding.h"

namespace {

// Long enough for any path the system hands out, extended-length ones included.
constexpr DWORD kPathCapacity = 32768;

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
  DWORD length = kPathCapacity;
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
    return {};
  }
  path.resize(length);
  return FileNamePart(path);
}

bool SameFileName(const std::wstring& first, const std::wstring& second) {
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// Whether the result of a wait without time-out on the guard's mutex makes this start the first copy.
// WAIT_ABANDONED counts as first: the copy that owned the mutex ended without letting go (it crashed
// or was ended) while some process still had the mutex open, and this thread owns it now.
bool IsFirstCopyWaitResult(DWORD wait_result) { return wait_result == WAIT_OBJECT_0 || wait_result == WAIT_ABANDONED; }

}  // namespace

SingleInstance::SingleInstance(const char* mutex_name) : mutex_(CreateMutexA(nullptr, FALSE, mutex_name)) {
  const DWORD create_error = mutex_ ? ERROR_SUCCESS : GetLastError();
  // A failed CreateMutexA leaves no handle, and the wait on it fails.
  const DWORD wait_result = WaitForSingleObject(mutex_.get(), 0);
  first_copy_ = IsFirstCopyWaitResult(wait_result);
  if (wait_result == WAIT_FAILED) {
    error_ = create_error != ERROR_SUCCESS ? create_error : GetLastError();
  }
}

SingleInstance::~SingleInstance() {
  // The first copy never closes its handle, on purpose: the mutex must stay owned until the process
  // has ended, the window's teardown included, and the system closes the handle then. A second copy
  // closes its handle here.
  if (first_copy_) {
    static_cast<void>(mutex_.release());
  }
}

HWND FindRunningCopyWindow(const std::wstring& class_name) {
  const std::wstring own_name = OwnExecutableFileName();
  for (HWND window = FindWindowExW(nullptr, nullptr, class_name.c_str(), nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, class_name.c_str(), nullptr)) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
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
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  SetFocus(window);
  SetActiveWindow(window);
  AttachThreadInput(foreground_thread, this_thread, FALSE);
}

bool HandToRunningCopy(const std::wstring& class_name, const ForwardedStart& start) {
  const HWND running = FindRunningCopyWindow(class_name);
  if (running == nullptr) {
    return false;
  }
  // First: the running copy is allowed to take the foreground while it handles the start.
  SendForwardedStart(running, start);
  RaiseWindow(running);
  return true;
}
