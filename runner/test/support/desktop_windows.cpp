/*
 * Looks up windows and reads their properties straight from the system at each call, so a result
 * is a snapshot that can go stale. TopLevelWindows gathers all windows and filters them through
 * ProcessOf and ClassNameOf; WaitForVisibleWindow repeats that search until it gives exactly one
 * visible window.
 */
#include "desktop_windows.h"

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256];
  // The returned count sets the length; a failed call returns 0 and so gives an empty string.
  return std::wstring(name, static_cast<size_t>(GetClassNameW(window, name, 256)));
}

std::wstring TitleOf(HWND window) {
  wchar_t title[256];
  return std::wstring(title, static_cast<size_t>(GetWindowTextW(window, title, 256)));
}

DWORD ProcessOf(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  return process_id;
}

RECT OuterRectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT ClientRectOf(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

RECT RectInParent(HWND child) {
  RECT rect = OuterRectOf(child);
  // A RECT is laid out as two POINTs, hence the count of 2; the null source window stands for
  // screen coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::vector<HWND> TopLevelWindows(DWORD process_id, const std::wstring& class_name) {
  std::vector<HWND> all;
  EnumWindows(
      [](HWND window, LPARAM windows) {
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> matching;
  for (const HWND window : all) {
    if ((process_id == 0 || ProcessOf(window) == process_id) &&
        (class_name.empty() || ClassNameOf(window) == class_name)) {
      matching.push_back(window);
    }
  }
  return matching;
}

HWND WaitForVisibleWindow(DWORD process_id, const std::wstring& class_name) {
  HWND found = nullptr;
  WaitUntil([&] {
    const std::vector<HWND> windows = TopLevelWindows(process_id, class_name);
    // Hidden windows count too: a second match, even an invisible one, gives null.
    found = windows.size() == 1 && IsWindowVisible(windows.front()) ? windows.front() : nullptr;
    return found != nullptr;
  });
  return found;
}
