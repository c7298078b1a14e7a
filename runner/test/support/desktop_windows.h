#ifndef RUNNER_TEST_SUPPORT_DESKTOP_WINDOWS_H_
#define RUNNER_TEST_SUPPORT_DESKTOP_WINDOWS_H_

#include <test_support/message_pump.h>
#include <windows.h>

#include <string>
#include <vector>

std::wstring ClassNameOf(HWND window);
std::wstring TitleOf(HWND window);
DWORD ProcessOf(HWND window);
RECT OuterRectOf(HWND window);
RECT ClientRectOf(HWND window);
// The rectangle of |child| in the client coordinates of its parent.
RECT RectInParent(HWND child);
// The child windows of |window| itself, not theirs.
std::vector<HWND> ChildrenOf(HWND window);

// Top-level windows in z-order, front first; only those of |process_id| when it is not 0, and only
// those of the class |class_name| when it is not empty.
std::vector<HWND> TopLevelWindows(DWORD process_id, const std::wstring& class_name);

// The single visible top-level window of the class in the process, once there is one; null otherwise.
HWND WaitForVisibleWindow(DWORD process_id, const std::wstring& class_name);

#endif  // RUNNER_TEST_SUPPORT_DESKTOP_WINDOWS_H_
