#ifndef UPDATER_WINDOWS_SETUP_LAUNCH_H_
#define UPDATER_WINDOWS_SETUP_LAUNCH_H_

#include <base_win/win32_owners.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/download_check.h"
#include "update_store.h"

namespace torquenix::update {

// Feeds the first |max_bytes| of the open |file| (from its start) into |check|; false when it cannot
// be read or holds more than |max_bytes|.
bool HashOpenFile(HANDLE file, std::uint64_t max_bytes, DownloadCheck& check);

// Opens |file| for reading with no write or delete sharing: from then on nobody can change or replace
// it while the handle is held. Empty when it cannot be opened.
UniqueFileHandle OpenSetupExclusively(const std::filesystem::path& file);

struct SetupLaunch {
  // Empty when the setup was started; else why not, in our words.
  std::string failure;
  // Kept open until the process ends: the setup cannot be changed under the program that vouched for it.
  UniqueFileHandle held_file;
  // The started setup's process (id 0 when its creation time could not be read).
  SetupProcess process;
};

// Whether |process| (as StartVerifiedSetup gave it) still runs: the same id and creation time.
bool SetupStillRuns(const SetupProcess& process);

// Starts the downloaded |file| as "/S /UPDATE" (and "/RESTART" with |restart|) once it has been opened
// exclusively and its size and SHA-256 checked again, still holding it open.
SetupLaunch StartVerifiedSetup(const std::filesystem::path& file, std::uint64_t size, std::string_view sha256,
                               bool restart);

// The arguments StartVerifiedSetup gives the setup.
std::wstring SetupArguments(bool restart);

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_SETUP_LAUNCH_H_
