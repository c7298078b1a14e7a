#include "child_process.h"

#include <future>

#include "desktop_windows.h"

ChildProcess::ChildProcess(const std::wstring& command_line, const ChildOptions& options) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  BOOL inherit_handles = FALSE;
  if (options.standard_output != nullptr || options.standard_error != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = options.standard_output;
    startup.hStdError = options.standard_error;
    inherit_handles = TRUE;
  }
  PROCESS_INFORMATION information{};
  std::wstring writable_command_line = command_line;
  if (!CreateProcessW(nullptr, writable_command_line.data(), nullptr, nullptr, inherit_handles, options.creation_flags,
                      nullptr, options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
                      &startup, &information)) {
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

FinishedProgram RunToEnd(const std::wstring& command_line, OutputStream stream, ChildOptions options) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
    return {};
  }
  const UniqueKernelHandle reader(read_end);
  UniqueKernelHandle writer(write_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  (stream == OutputStream::kStandardOutput ? options.standard_output : options.standard_error) = write_end;

  // Read meanwhile on another thread: a child that fills the pipe would otherwise never end.
  std::future<std::string> output = std::async(std::launch::async, [read_end] {
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
      text.append(buffer, read);
    }
    return text;
  });
  FinishedProgram finished;
  {
    ChildProcess child(command_line, options);
    // Only the child holds the write end now, so reading ends when the child does.
    writer.reset();
    if (child.Started()) {
      finished.exit_code = child.WaitForExit(kPatienceMs);
    }
    // A child still running is terminated here, which also ends the reading.
  }
  finished.output = output.get();
  return finished;
}

std::wstring ThisProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  path.resize(path.find_last_of(L'\\') + 1);
  return path;
}

std::wstring BesideThisProgram(const std::wstring& file_name) {
  return L"\"" + ThisProgramFolder() + file_name + L"\"";
}
