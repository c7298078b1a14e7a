#ifndef RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
#define RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_

#include <windows.h>

#include <string>

#include "child_process.h"

inline constexpr wchar_t kWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"TORQUENIX 19.1.1";

// The copy of the user's folder that the tests start TORQUENIX.exe from: the bundle with the dwmapi.dll
// test double beside the program (see DwmCallLog). Ends in a backslash.
std::wstring TorquenixFolder();

// The command line that starts that copy, with |arguments| after the program's path.
std::wstring TorquenixCommandLine(const std::wstring& arguments = L"");

// TORQUENIX.exe started with |arguments|, and its window once the program shows it.
class ShownTorquenix : public ChildProcess {
 public:
  explicit ShownTorquenix(const std::wstring& arguments = L"", const ChildOptions& options = {});

  // The program's one visible top-level window of its class; null when the program did not start or
  // showed none in time.
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The content of TORQUENIX.exe's |window|, the engine's view: its only child window; null when it has
// none or several.
HWND ViewOf(HWND window);

// Asks |window| to close as the system's close button does, and returns the confirmation box that
// |process_id| shows for it; null when none came.
HWND RequestClose(HWND window, DWORD process_id);

// Answers the confirmation box as a click on the button |id| (IDYES, IDNO) would.
void AnswerBox(HWND box, int id);

// The message box that |process_id| shows, once it does; null when none came in time.
HWND WaitForMessageBox(DWORD process_id);

// The message of |box|, without its title or its buttons' words.
std::wstring MessageBoxText(HWND box);

// Brings |box| to the front and presses and releases Return on the keyboard, as a user would. False
// when the key could not be sent.
bool PressReturnIn(HWND box);

// The system's own text for the Win32 error |error|, without its line end.
std::wstring SystemText(DWORD error);

#endif  // RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
