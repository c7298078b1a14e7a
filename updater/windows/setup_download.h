#ifndef UPDATER_WINDOWS_SETUP_DOWNLOAD_H_
#define UPDATER_WINDOWS_SETUP_DOWNLOAD_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/manifest.h"
#include "http_get.h"

namespace torquenix::update {

enum class SetupDownloadOutcome {
  // TORQUENIX-<build>-setup.exe is in the folder, its size and SHA-256 the manifest's.
  kReady,
  // Refused or cut off (logged); a part that was cut off stays to be resumed.
  kFailed,
  // |stopping| was set: nothing more was done or logged.
  kStopped,
};

// A setup gets kSetupBaseDeadline plus the time its size takes at kSlowestBytesPerSecond; one cut off
// there goes on from where it stopped at the next attempt.
inline constexpr std::uint64_t kSetupBaseDeadlineMs = 20000;
inline constexpr std::uint64_t kSlowestBytesPerSecond = 32 * 1024;

// Gets the setup that |manifest| offers into |folder| (%LOCALAPPDATA%\TORQUENIX\updates): a verified
// copy already there is kept; else the part file of this build and SHA-256 is resumed with a Range
// request from what hashing its bytes counted, or begun, hashed as it is written, dropped as soon as
// more bytes come than the size, and renamed once complete and matching, all through one handle.
// Every other file in the folder is deleted first, before any request. Each step is a line
// of the support log. |progress| gets the bytes received so far, at the start and then at most every
// quarter of a second.
SetupDownloadOutcome DownloadSetup(HttpClient& http, const Manifest& manifest,
                                   const std::optional<std::filesystem::path>& folder, const std::atomic<bool>& stopping,
                                   const std::function<void(std::uint64_t received)>& progress);

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_SETUP_DOWNLOAD_H_
