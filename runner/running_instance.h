#ifndef RUNNER_RUNNING_INSTANCE_H_
#define RUNNER_RUNNING_INSTANCE_H_

#include <windows.h>

#include <string>

// The first top-level window of the class |class_name| whose process runs an executable with the same
// file name as this process (compared without regard to case), or null. Every program built on the
// same desktop shell uses the same class name, so the class alone does not identify our program.
HWND FindRunningInstanceWindow(const std::wstring& class_name);

// Restores |window| when minimised, shows it, brings it to the front and gives it the focus. The
// thread's input is joined to the foreground thread's meanwhile, which lets it take the foreground.
void RaiseWindow(HWND window);

#endif  // RUNNER_RUNNING_INSTANCE_H_
