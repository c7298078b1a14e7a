#include "close_confirmation.h"

#include <string>

#include "resource.h"

namespace {

// The string resource |id| of the program file; empty when it has none, and the box then asks with an
// empty text rather than closing unasked or never.
std::wstring ProgramText(UINT id) {
  const wchar_t* text = nullptr;
  // A buffer size of 0 asks for a pointer to the resource itself, which is not NUL-terminated.
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace

bool UserConfirmsClose(HWND window) {
  const std::wstring question = ProgramText(IDS_CLOSE_QUESTION);
  const std::wstring caption = ProgramText(IDS_CLOSE_CAPTION);
  return MessageBoxW(window, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}
