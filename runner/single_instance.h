#ifndef RUNNER_SINGLE_INSTANCE_H_
#define RUNNER_SINGLE_INSTANCE_H_

#include <base_win/win32_owners.h>
#include <windows.h>

#include <string>

#include "forwarded_start.h"

// The guard that lets one copy of the program run at a time: a named mutex that the first copy owns
// for as long as its process runs. A later start finds it owned and is a second copy.
class SingleInstance {
 public:
  // Takes the mutex |mutex_name| without waiting. A name that another process holds as an object of
  // another kind cannot be taken at all, and makes this a second copy too.
  explicit SingleInstance(const char* mutex_name);
  ~SingleInstance();

  bool IsFirstCopy() const { return first_copy_; }

  // Why the mutex could not be created or waited on: then no copy can be told to run, and a start that
  // finds no running copy's window says so. ERROR_SUCCESS when it was taken or another copy owns it.
  DWORD Error() const { return error_; }

 private:
  UniqueKernelHandle mutex_;
  bool first_copy_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

// The first top-level window of the class |class_name| whose process runs an executable with the same
// file name as this process (compared without regard to case), or null. Every program built on the
// same desktop shell uses the same class name, so the class alone does not identify our program.
HWND FindRunningCopyWindow(const std::wstring& class_name);

// Restores |window| when minimised, shows it, brings it to the front and gives it the focus. The
// thread's input is joined to the foreground thread's meanwhile, which lets it take the foreground.
void RaiseWindow(HWND window);

// What a second copy does before it ends: hands |start| to the running copy's window of the class
// |class_name| (start_forwarding.h), then raises that window. False, doing nothing, when no running
// copy has a window yet.
bool HandToRunningCopy(const std::wstring& class_name, const ForwardedStart& start);

#endif  // RUNNER_SINGLE_INSTANCE_H_
