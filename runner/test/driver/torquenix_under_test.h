#ifndef RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
#define RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_

#include <windows.h>

#include <string>

inline constexpr wchar_t kWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"TORQUENIX 19.1.1";

// The registrar keys of the eleven plugin libraries, in the order the program registers them.
inline constexpr const char* kPluginKeys[] = {
    "ConnectivityPlusWindowsPlugin", "DiskSpace_2Plugin",         "FileSelectorWindows",
    "FlutterLibserialportPlugin",    "FlutterUsbSerialPlugin",    "FullscreenWindowPluginCApi",
    "JustAudioWindowsPlugin",        "PermissionHandlerWindowsPlugin", "VexoltPlugin",
    "SharePlusWindowsPluginCApi",    "UrlLauncherWindows",
};

// The copy of the user's folder that the tests start TORQUENIX.exe from: the bundle with the dwmapi.dll
// test double beside the program (see DwmCallLog). Ends in a backslash.
std::wstring TorquenixFolder();

// The command line that starts that copy, with |arguments| after the program's path.
std::wstring TorquenixCommandLine(const std::wstring& arguments = L"");

// The content of TORQUENIX.exe's |window|, the engine's view: its only child window; null when it has
// none or several.
HWND ViewOf(HWND window);

// Asks |window| to close as the system's close button does, and returns the confirmation box that
// |process_id| shows for it; null when none came.
HWND RequestClose(HWND window, DWORD process_id);

// Answers the confirmation box as a click on the button |id| (IDYES, IDNO) would.
void AnswerBox(HWND box, int id);

#endif  // RUNNER_TEST_DRIVER_TORQUENIX_UNDER_TEST_H_
