#ifndef RUNNER_SUPPORT_APPLICATION_FILES_H_
#define RUNNER_SUPPORT_APPLICATION_FILES_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Why the engine could not start the application, as far as its installed files tell: the engine
// says only that it failed, the files say whether the installation is damaged.

struct UnopenableFile {
  // As the program names it to the engine, such as data\app.so.
  std::wstring path;
  // What the system answered when the file (or folder) was opened.
  DWORD error;
};

// The first of |paths| that cannot be opened for reading, relative paths taken from the program's
// folder as the engine takes them; none when all open.
std::optional<UnopenableFile> FindUnopenableFile(const std::vector<std::wstring>& paths);

#endif  // RUNNER_SUPPORT_APPLICATION_FILES_H_
