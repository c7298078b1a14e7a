#ifndef RUNNER_TEST_DRIVER_CHILD_PROCESS_H_
#define RUNNER_TEST_DRIVER_CHILD_PROCESS_H_

#include <base_win/win32_owners.h>
#include <windows.h>

#include <optional>
#include <string>

// How a test starts a program, besides its command line.
struct ChildOptions {
  DWORD creation_flags = 0;
  // When set, the child writes its standard output or error there (an inheritable handle).
  HANDLE standard_output = nullptr;
  HANDLE standard_error = nullptr;
  // Empty: the driver's own.
  std::wstring working_directory;
};

// A program that a test starts. It is terminated when the object goes while it still runs, so that a
// failed test leaves nothing behind for the next one.
class ChildProcess {
 public:
  // |command_line| as CreateProcessW takes it, the quoted program path first. The child inherits this
  // process's environment.
  explicit ChildProcess(const std::wstring& command_line, const ChildOptions& options = {});
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }
  // CreateProcessW's error when the child did not start, for the test's message; 0 when it started.
  DWORD StartError() const { return start_error_; }

  // Ends the child as Task Manager's End task does, without letting it clean up, and waits until it
  // has ended. False when it was not running or did not end in time.
  bool Terminate();

  // The exit code once the child has ended, or nothing when it still runs after |timeout_ms|. Messages
  // sent to this thread's windows are handled meanwhile, so a child can wait on them.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms);

 private:
  UniqueKernelHandle process_;
  DWORD id_ = 0;
  DWORD start_error_ = 0;
};

// Which of a child's output streams a test reads.
enum class OutputStream { kStandardOutput, kStandardError };

struct FinishedProgram {
  // Nothing when the program did not start or did not end in time (it is then terminated).
  std::optional<DWORD> exit_code;
  // Everything it wrote to the stream until it ended.
  std::string output;
};

// Runs |command_line| to its end and collects what it writes to |stream|.
FinishedProgram RunToEnd(const std::wstring& command_line, OutputStream stream, ChildOptions options = {});

// The quoted path of |file_name| in the folder of the running test program.
std::wstring BesideThisProgram(const std::wstring& file_name);

// The folder of the running test program, without quotes, ending in a backslash.
std::wstring ThisProgramFolder();

#endif  // RUNNER_TEST_DRIVER_CHILD_PROCESS_H_
