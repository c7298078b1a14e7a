#ifndef UPDATER_CORE_UPDATE_STATUS_H_
#define UPDATER_CORE_UPDATE_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "core/file_version.h"

namespace torquenix::update {

enum class UpdateState {
  // Turned off by policy.
  kDisabled,
  kIdle,
  kChecking,
  kDownloading,
  // A verified setup waits to be installed at close.
  kReady,
  kFailed,
};

// The application's word for |state|: "disabled", "idle", "checking", "downloading", "ready", "failed".
const char* UpdateStateName(UpdateState state);

// What the application is told of the updater; fields that do not apply are empty.
struct UpdateStatus {
  UpdateState state = UpdateState::kIdle;
  std::optional<std::string> version;
  std::optional<FileVersion> build;
  std::optional<bool> critical;
  std::optional<std::string> notes_url;
  // Bytes of the setup received so far, and its size.
  std::optional<std::uint64_t> received;
  std::optional<std::uint64_t> total;
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

}  // namespace torquenix::update

#endif  // UPDATER_CORE_UPDATE_STATUS_H_
