#ifndef RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_
#define RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_

#include <windows.h>

#include <string>
#include <vector>

#include "file_in_environment.h"

// One DwmSetWindowAttribute call as the dwmapi.dll test double recorded it.
struct DwmAttributeCall {
  HWND window;
  DWORD attribute;
  DWORD value;
  DWORD size;
  bool window_was_visible;
};

// A top-level window of the program being shown, as the double saw it from inside the program.
struct WindowShow {
  HWND window;
  // How many frames the engine had produced by then (its trace's "Frame" lines).
  int frames_before;
};

// The record file of the dwmapi.dll test double for the programs started while it exists (the
// environment variable TORQUENIX_DWM_LOG).
class DwmCallLog {
 public:
  DwmCallLog() = default;

  // The record file, for other recorders of the same program to write their lines into, in order.
  const std::wstring& Path() const { return log_.Path(); }
  std::vector<std::string> Lines() const { return log_.Lines(); }

  // How many processes loaded the test double.
  int Loads() const;
  std::vector<DwmAttributeCall> Calls() const;
  std::vector<WindowShow> Shows() const;

 private:
  FileInEnvironment log_{L"TORQUENIX_DWM_LOG"};
};

#endif  // RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_
