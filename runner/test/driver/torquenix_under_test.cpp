/*
 * Starts the program from its test folder and operates its windows from outside the process, with
 * posted messages and simulated keys. ShownTorquenix supplies the window and process id that
 * RequestClose needs, and the box it returns goes to AnswerBox.
 */
#include "torquenix_under_test.h"

#include "desktop_windows.h"

std::wstring TorquenixFolder() { return ThisProgramFolder() + L"torquenix_under_test\\"; }

std::wstring TorquenixCommandLine(const std::wstring& arguments) {
  // The quotes keep a path with spaces together as one argument.
  const std::wstring program = L"\"" + TorquenixFolder() + L"TORQUENIX.exe\"";
  return arguments.empty() ? program : program + L" " + arguments;
}

ShownTorquenix::ShownTorquenix(const std::wstring& arguments, const ChildOptions& options)
    : ChildProcess(TorquenixCommandLine(arguments), options) {
  // The base class has been constructed by now, so Started() and Id() can be used.
  window_ = Started() ? WaitForVisibleWindow(Id(), kWindowClass) : nullptr;
}

HWND ViewOf(HWND window) {
  const std::vector<HWND> children = ChildrenOf(window);
  return children.size() == 1 ? children.front() : nullptr;
}

HWND RequestClose(HWND window, DWORD process_id) {
  // Posting returns at once, whereas SendMessage would block until the window had handled the
  // close, including any modal box shown meanwhile.
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    return nullptr;
  }
  return WaitForVisibleWindow(process_id, L"#32770");
}

void AnswerBox(HWND box, int id) {
  // A button reports a click this way: its id in the low word, BN_CLICKED in the high word, its
  // handle in lParam.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

HWND WaitForMessageBox(DWORD process_id) { return WaitForVisibleWindow(process_id, L"#32770"); }

std::wstring MessageBoxText(HWND box) {
  // The control id that the system's message box gives its text.
  constexpr int kMessageTextId = 0xFFFF;
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, kMessageTextId, text, 4096);
  return text;
}

bool PressReturnIn(HWND box) {
  // SendInput types into whichever window has the keyboard focus, so the box has to come forward
  // first.
  SetForegroundWindow(box);
  ProcessPendingMessages();
  INPUT keys[2] = {};
  keys[0].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_RETURN;
  keys[1] = keys[0];
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, keys, sizeof(INPUT)) == 2;
}

std::wstring SystemText(DWORD error) {
  wchar_t text[1024] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                1024, nullptr);
  // "Denied.\r\n" loses its last two characters; a failed lookup has length 0 and yields an empty
  // string.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ')) {
    text[--length] = L'\0';
  }
  return std::wstring(text, length);
}
