#ifndef RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
#define RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_

#include <string>

inline constexpr wchar_t kWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"TORQUENIX 19.1.1";

// The command line that starts the copy of TORQUENIX.exe whose folder also holds the dwmapi.dll test
// double (see DwmCallLog).
std::wstring TorquenixCommandLine();

#endif  // RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
