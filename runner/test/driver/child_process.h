#ifndef RUNNER_TEST_DRIVER_CHILD_PROCESS_H_
#define RUNNER_TEST_DRIVER_CHILD_PROCESS_H_

#include <windows.h>

#include <optional>
#include <string>

#include "win32_handles.h"

// A program that a test starts. It is terminated when the object goes while it still runs, so that a
// failed test leaves nothing behind for the next one.
class ChildProcess {
 public:
  // |command_line| as CreateProcessW takes it, the quoted program path first. The child inherits this
  // process's environment; with |standard_output| it writes its standard output there.
  explicit ChildProcess(const std::wstring& command_line, DWORD creation_flags = 0, HANDLE standard_output = nullptr);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return process != nullptr; }
  DWORD Id() const { return id; }

  // The exit code once the child has ended, or nothing when it still runs after |timeout_ms|. Messages
  // sent to this thread's windows are handled meanwhile, so a child can wait on them.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms);

 private:
  UniqueKernelHandle process;
  DWORD id = 0;
};

// The quoted path of |file_name| in the folder of the running test program.
std::wstring BesideThisProgram(const std::wstring& file_name);

#endif  // RUNNER_TEST_DRIVER_CHILD_PROCESS_H_
