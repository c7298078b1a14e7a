#ifndef RUNNER_CLOSE_CONFIRMATION_H_
#define RUNNER_CLOSE_CONFIRMATION_H_

#include <windows.h>

#include <optional>
#include <string>

// Asks the user in a Yes/No question box owned by |window| whether to leave the program; true for Yes.
// The question and the caption are the program's string resources IDS_CLOSE_QUESTION and
// IDS_CLOSE_CAPTION. With |ready_update_version| (UTF-8, such as "19.1.2") the question gets a second
// line, IDS_CLOSE_UPDATE_READY with that version: the update is installed when the program closes.
bool UserConfirmsClose(HWND window, const std::optional<std::string>& ready_update_version = std::nullopt);

#endif  // RUNNER_CLOSE_CONFIRMATION_H_
