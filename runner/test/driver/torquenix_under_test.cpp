#include "torquenix_under_test.h"

#include "desktop_windows.h"

std::wstring TorquenixFolder() { return ThisProgramFolder() + L"torquenix_under_test\\"; }

std::wstring TorquenixCommandLine(const std::wstring& arguments) {
  const std::wstring program = L"\"" + TorquenixFolder() + L"TORQUENIX.exe\"";
  return arguments.empty() ? program : program + L" " + arguments;
}

ShownTorquenix::ShownTorquenix(const std::wstring& arguments, const ChildOptions& options)
    : ChildProcess(TorquenixCommandLine(arguments), options) {
  window_ = Started() ? WaitForVisibleWindow(Id(), kWindowClass) : nullptr;
}

HWND ViewOf(HWND window) {
  const std::vector<HWND> children = ChildrenOf(window);
  return children.size() == 1 ? children.front() : nullptr;
}

HWND RequestClose(HWND window, DWORD process_id) {
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    return nullptr;
  }
  return WaitForVisibleWindow(process_id, L"#32770");
}

void AnswerBox(HWND box, int id) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}
