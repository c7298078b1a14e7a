#ifndef RUNNER_CLOSE_CONFIRMATION_H_
#define RUNNER_CLOSE_CONFIRMATION_H_

#include <windows.h>

// Asks the user in a Yes/No question box owned by |window| whether to leave the program; true for Yes.
// The question and the caption are the program's string resources IDS_CLOSE_QUESTION and
// IDS_CLOSE_CAPTION.
bool UserConfirmsClose(HWND window);

#endif  // RUNNER_CLOSE_CONFIRMATION_H_
