#ifndef RUNNER_SUPPORT_SUPPORT_FOLDER_H_
#define RUNNER_SUPPORT_SUPPORT_FOLDER_H_

#include <filesystem>
#include <optional>
#include <string>

// The user's folder of the program's own files, %LOCALAPPDATA%\<product>, where the log (logs\) and
// the crash dumps (crashes\) go. The environment's LOCALAPPDATA decides, as the path support staff
// are told to open reads it; without it, the system's local application data folder. None when
// neither can be had. Nothing is created here.
std::optional<std::filesystem::path> ProductDataFolder(const std::wstring& product_name);

#endif  // RUNNER_SUPPORT_SUPPORT_FOLDER_H_
