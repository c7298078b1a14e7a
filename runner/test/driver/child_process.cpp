#include "child_process.h"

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
    start_error_ = GetLastError();
    return;
  }
  const UniqueKernelHandle thread(information.hThread);
  process_.reset(information.hProcess);
  id_ = information.dwProcessId;
}

ChildProcess::~ChildProcess() { Terminate(); }

bool ChildProcess::Terminate() {
  if (!process_ || WaitForSingleObject(process_.get(), 0) != WAIT_TIMEOUT) {
    return false;
  }
  TerminateProcess(process_.get(), 0xdead);
  return WaitForSingleObject(process_.get(), kPatienceMs) == WAIT_OBJECT_0;
}

std::optional<DWORD> ChildProcess::WaitForExit(DWORD timeout_ms) {
  HANDLE handle = process_.get();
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

  FinishedProgram finished;
  ChildProcess child(command_line, options);
  // The child has its own copy of the write end now.
  writer.reset();
  // Read while the child runs, so that it never waits on a full pipe, and only what is there: Wine's
  // desktop process, started by the first program that opens a window, may inherit the write end and
  // keep it open, so the end of the pipe is not the end of the output.
  const auto take_available = [&finished, read_end] {
    DWORD available = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      DWORD read = 0;
      if (!ReadFile(read_end, chunk.data(), available, &read, nullptr)) {
        return;
      }
      finished.output.append(chunk, 0, read);
    }
  };
  if (child.Started()) {
    WaitUntil([&] {
      take_available();
      finished.exit_code = child.WaitForExit(0);
      return finished.exit_code.has_value();
    });
  }
  take_available();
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
