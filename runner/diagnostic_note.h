#ifndef RUNNER_DIAGNOSTIC_NOTE_H_
#define RUNNER_DIAGNOSTIC_NOTE_H_

#include <string_view>

// Notes something the program chose to ignore or could not do, for whoever supports it (a message
// from another process that was refused, a placement that could not be stored). The one place such
// notes go: the support log, and the debugger's output, which debuggers show.
void NoteDiagnostic(std::string_view utf8_text);

#endif  // RUNNER_DIAGNOSTIC_NOTE_H_
