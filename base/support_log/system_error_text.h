#ifndef BASE_SUPPORT_LOG_SYSTEM_ERROR_TEXT_H_
#define BASE_SUPPORT_LOG_SYSTEM_ERROR_TEXT_H_

#include <windows.h>

#include <string>

// The system's own description of the Win32 error |error|, in the user's language, without the line
// break it ends with; empty when the system has none.
std::wstring SystemErrorText(DWORD error);

#endif  // BASE_SUPPORT_LOG_SYSTEM_ERROR_TEXT_H_
