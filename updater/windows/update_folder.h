#ifndef UPDATER_WINDOWS_UPDATE_FOLDER_H_
#define UPDATER_WINDOWS_UPDATE_FOLDER_H_

#include <base_win/win32_owners.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/download_check.h"

namespace torquenix::update {

// %LOCALAPPDATA%\TORQUENIX\updates: at most one setup being downloaded (<build>-<the first 16 hex
// digits of its SHA-256>.part: a build published again with other bytes never takes the old ones) or
// one that is complete and verified (TORQUENIX-<build>-setup.exe). Anything else found there is a stray.
class UpdateFolder {
 public:
  explicit UpdateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Path() const { return folder_; }
  // |sha256|: the feed's 64 hex digits.
  std::filesystem::path PartFile(const std::string& build, const std::string& sha256) const;
  std::filesystem::path SetupFile(const std::string& build) const;

  // Creates the folder (and its parent); false when it cannot be had.
  bool Create() const;

  // Deletes every file in the folder but |keep| (a file name, or none for all). Returns how many were
  // deleted.
  int DeleteAllBut(const std::optional<std::filesystem::path>& keep) const;

  // The size of |file|, none when it does not exist or cannot be read.
  static std::optional<std::uint64_t> FileSize(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_;
};

// A setup's part file, held through one handle from the hashing of what an earlier start kept to the
// rename into the setup's own name: nobody else can write, replace, rename or delete it in between (others
// may only read). Writes go to the end.
class PartFile {
 public:
  // Opens |file|, creating it.
  bool Open(const std::filesystem::path& file);
  // Feeds what the file holds, from its start, into |check|: false when it cannot be read or holds more
  // than |max_bytes|.
  bool HashInto(std::uint64_t max_bytes, DownloadCheck& check);
  // Cuts the file to |keep_bytes| and writes from there on: 0 to start over, or what HashInto counted.
  bool Truncate(std::uint64_t keep_bytes);
  bool Append(const std::uint8_t* bytes, std::size_t size);
  // Flushed, renamed to |target| (replacing it) through the same handle, and closed.
  bool RenameTo(const std::filesystem::path& target);
  // Flushed and closed: the part stays for a later start.
  bool Close();

 private:
  UniqueFileHandle file_;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_FOLDER_H_
