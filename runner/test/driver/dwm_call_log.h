#ifndef RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_
#define RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_

#include <windows.h>

#include <string>
#include <vector>

// One DwmSetWindowAttribute call as the dwmapi.dll test double recorded it.
struct DwmAttributeCall {
  HWND window;
  DWORD attribute;
  DWORD value;
  DWORD size;
  bool window_was_visible;
};

// The record file of the dwmapi.dll test double for the programs started while it exists: it points
// the environment variable TORQUENIX_DWM_LOG at a fresh file, and removes both when it goes.
class DwmCallLog {
 public:
  DwmCallLog();
  ~DwmCallLog();

  DwmCallLog(const DwmCallLog&) = delete;
  DwmCallLog& operator=(const DwmCallLog&) = delete;

  // How many processes loaded the test double.
  int Loads() const;
  std::vector<DwmAttributeCall> Calls() const;

 private:
  std::vector<std::string> Lines() const;

  std::wstring path;
};

#endif  // RUNNER_TEST_DRIVER_DWM_CALL_LOG_H_
