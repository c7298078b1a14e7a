/*
 * Sends one text to two places: widened and prefixed for the debugger, unchanged to LogNote.
 */
#include "diagnostic_note.h"

#include <windows.h>

#include <base_win/utf.h>

#include <string>

#include "support_events.h"

void NoteDiagnostic(std::string_view utf8_text) {
  std::wstring line = L"TORQUENIX: " + Utf16FromUtf8Replacing(utf8_text) + L"\n";
  OutputDebugStringW(line.c_str());
  LogNote(utf8_text);
}
