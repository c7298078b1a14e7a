#include "child_process.h"

#include "desktop_windows.h"

ChildProcess::ChildProcess(const std::wstring& command_line, DWORD creation_flags, HANDLE standard_output) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  BOOL inherit_handles = FALSE;
  if (standard_output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = standard_output;
    inherit_handles = TRUE;
  }
  PROCESS_INFORMATION information{};
  std::wstring writable_command_line = command_line;
  if (!CreateProcessW(nullptr, writable_command_line.data(), nullptr, nullptr, inherit_handles, creation_flags,
                      nullptr, nullptr, &startup, &information)) {
    return;
  }
  CloseHandle(information.hThread);
  process.reset(information.hProcess);
  id = information.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process.get(), 0xdead);
    WaitForSingleObject(process.get(), kPatienceMs);
  }
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeout_ms) {
  HANDLE handle = process.get();
  const bool ended = WaitUntil([handle] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, timeout_ms);
  if (!ended) {
    return std::nullopt;
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(handle, &exit_code);
  return exit_code;
}

std::wstring BesideThisProgram(const std::wstring& file_name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  path.resize(path.find_last_of(L'\\') + 1);
  return L"\"" + path + file_name + L"\"";
}
