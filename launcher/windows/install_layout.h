#ifndef LAUNCHER_WINDOWS_INSTALL_LAYOUT_H_
#define LAUNCHER_WINDOWS_INSTALL_LAYOUT_H_

// The install folder as the setup, the launcher, the program and its updater see it: one folder per
// build (app-<build>\, each a whole bundle, made whole before it gets that name), the launcher at the
// top, and the state file that says which build is current (install_state.h), replaced in one step.
// Folders named otherwise by the setup (stage-*, being written; trash-*, being removed) are never
// started.

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "install_state.h"

namespace torquenix::install {

// The folder of |build| under |root|, and the folder the setup writes it into before it is whole.
std::filesystem::path BuildFolder(const std::filesystem::path& root, std::string_view build);
std::filesystem::path StageFolder(const std::filesystem::path& root, std::string_view build);
std::filesystem::path StateFilePath(const std::filesystem::path& root);

// The state file of |root|; nullopt when it is missing, unreadable or not a state file.
std::optional<InstallState> ReadInstallState(const std::filesystem::path& root);
// Writes |state| beside the state file, flushes it and puts it in the state file's place in one step
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): a reader finds the old state
// or the new one, whole. False when any step fails; the old state then stays.
bool WriteInstallState(const std::filesystem::path& root, const InstallState& state);

// Who changes the state file holds this across reading and writing it, so that the setup's switch and
// the launcher's or the program's changes never interleave. Each holds it only for a few file
// operations.
class InstallStateLock {
 public:
  InstallStateLock();
  ~InstallStateLock();
  InstallStateLock(const InstallStateLock&) = delete;
  InstallStateLock& operator=(const InstallStateLock&) = delete;
  // False when the lock could not be had in time (a holder that hangs); the caller then changes
  // nothing.
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// Takes |folder| (under |root|) away whole: first renamed to a trash-* name in one step, which the
// system refuses while a file in it is open without delete sharing or mapped, then emptied. False
// when it could not be renamed: it then stays exactly as it was, for a later run.
bool RemoveFolderWhole(const std::filesystem::path& root, const std::filesystem::path& folder);
// Removes what earlier runs left half done: stage-* and trash-* folders, and the state file's temporary
// copy. What cannot be removed now stays for a later run; none of it is ever started.
void RemoveLeftovers(const std::filesystem::path& root);
// Removes every app-* folder that the state names neither current nor previous, each whole or not at
// all.
void RemoveOtherBuilds(const std::filesystem::path& root, const InstallState& state);

using Sha256 = std::array<std::uint8_t, 32>;
// The SHA-256 and size of |file|. With |flush|, the file is opened for writing too and its buffers
// are flushed to disk first (FlushFileBuffers). Nullopt when it cannot be opened or read.
struct FileDigest {
  std::uint64_t size = 0;
  Sha256 sha256{};
};
std::optional<FileDigest> DigestFile(const std::filesystem::path& file, bool flush);

// The install folder of a program at |program| of build |build|: its folder's parent when the
// program lies in that build's folder (app-<build>\) beside a state file; nullopt for a program run
// from anywhere else (the bundle as built, a copy installed before build folders).
std::optional<std::filesystem::path> InstallRootOf(const std::filesystem::path& program, std::string_view build);
// This process's program file.
std::filesystem::path ThisProgram();

}  // namespace torquenix::install

#endif  // LAUNCHER_WINDOWS_INSTALL_LAYOUT_H_
