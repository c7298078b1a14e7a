#include "close_confirmation.h"

#include <base_win/utf.h>
#include <base_win/win32_owners.h>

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

// IDS_CLOSE_UPDATE_READY with |version| in place of %1.
std::wstring UpdateReadyLine(const std::string& version) {
  const std::wstring pattern = ProgramText(IDS_CLOSE_UPDATE_READY);
  const std::wstring wide_version = Utf16FromUtf8Replacing(version);
  const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(wide_version.c_str())};
  wchar_t* formatted = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, pattern.c_str(), 0, 0,
      reinterpret_cast<wchar_t*>(&formatted), 0, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  const UniqueLocalMemory<wchar_t> owned(formatted);
  return length > 0 ? std::wstring(formatted, length) : std::wstring();
}

}  // namespace

bool UserConfirmsClose(HWND window, const std::optional<std::string>& ready_update_version) {
  std::wstring question = ProgramText(IDS_CLOSE_QUESTION);
  if (ready_update_version) {
    question += L"\n" + UpdateReadyLine(*ready_update_version);
  }
  const std::wstring caption = ProgramText(IDS_CLOSE_CAPTION);
  return MessageBoxW(window, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}
