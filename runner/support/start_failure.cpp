#include "start_failure.h"

#include <base_win/utf.h>
#include <base_win/win32_owners.h>

#include <optional>
#include <string>

#include "resource.h"
#include "support_events.h"
#include "system_error_text.h"

namespace {

UINT SentenceId(StartFailure failure) {
  switch (failure) {
    case StartFailure::kSingleInstanceGuard:
      return IDS_START_FAILURE_SINGLE_INSTANCE;
    case StartFailure::kWindow:
      return IDS_START_FAILURE_WINDOW;
    case StartFailure::kApplicationFile:
      return IDS_START_FAILURE_APPLICATION_FILE;
    case StartFailure::kEngine:
      return IDS_START_FAILURE_ENGINE;
  }
  return IDS_START_FAILURE_ENGINE;
}

// For the log, which support staff read: what the program was doing, in their words.
const char* StepText(StartFailure failure) {
  switch (failure) {
    case StartFailure::kSingleInstanceGuard:
      return "taking the single-instance mutex";
    case StartFailure::kWindow:
      return "creating the window";
    case StartFailure::kApplicationFile:
      return "opening an application file";
    case StartFailure::kEngine:
      return "starting the engine";
  }
  return "starting";
}

// The string table entry |id| of the program's own resources; empty when there is none.
std::wstring LoadText(UINT id) {
  const wchar_t* text = nullptr;
  // With a length of 0, LoadStringW gives the resource's own text, which has no terminating NUL.
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 && text != nullptr ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// |pattern| with its %1, %2... replaced by |inserts|, as the system fills its own messages.
std::wstring Fill(const std::wstring& pattern, const DWORD_PTR* inserts) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     pattern.c_str(), 0, 0, reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(
                         const_cast<DWORD_PTR*>(inserts)));
  const UniqueLocalMemory<wchar_t> owned(text);
  return length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
}

}  // namespace

std::wstring StartFailureMessage(StartFailure failure, DWORD error, const std::wstring& detail) {
  const DWORD_PTR sentence_inserts[] = {reinterpret_cast<DWORD_PTR>(detail.c_str())};
  std::wstring message = Fill(LoadText(SentenceId(failure)), sentence_inserts);
  if (message.empty() || error == ERROR_SUCCESS) {
    return message;
  }
  const std::wstring system_text = SystemErrorText(error);
  const DWORD_PTR error_inserts[] = {static_cast<DWORD_PTR>(error), reinterpret_cast<DWORD_PTR>(system_text.c_str())};
  return message + L"\n\n" + Fill(LoadText(IDS_START_FAILURE_SYSTEM_ERROR), error_inserts);
}

void ReportStartFailure(StartFailure failure, DWORD error, const std::wstring& detail, const std::wstring& caption) {
  std::string step = StepText(failure);
  if (!detail.empty()) {
    step += " " + Utf8FromUtf16(detail).value_or("?");
  }
  LogStartFailure(step, error);
  MessageBoxW(nullptr, StartFailureMessage(failure, error, detail).c_str(), caption.c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
