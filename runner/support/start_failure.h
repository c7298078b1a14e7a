#ifndef RUNNER_SUPPORT_START_FAILURE_H_
#define RUNNER_SUPPORT_START_FAILURE_H_

#include <windows.h>

#include <string>

// What the user is told when the program's first copy cannot start, before it ends with exit code 1:
// one message box saying what failed and what to do, with the system's own text for the error. The
// sentences are the resource script's string table entries (resource.h). A second copy that brings
// the running one forward is not a failure and shows nothing.

enum class StartFailure {
  // The single-instance mutex could not be created or waited on, and no running copy was found.
  kSingleInstanceGuard,
  // The top-level window could not be created.
  kWindow,
  // A file of the installed application cannot be opened: |detail| names it.
  kApplicationFile,
  // The engine did not start, for a reason its files do not show.
  kEngine,
};

// The message: the failure's sentence (with |detail| in place of %1) and, when |error| is not 0, a
// line with the system's text for it. Empty when the string table lacks the sentence.
std::wstring StartFailureMessage(StartFailure failure, DWORD error, const std::wstring& detail);

// Logs the failure and shows its message, with |caption| as the box's title, until the user closes it.
void ReportStartFailure(StartFailure failure, DWORD error, const std::wstring& detail, const std::wstring& caption);

#endif  // RUNNER_SUPPORT_START_FAILURE_H_
