#ifndef UPDATER_WINDOWS_UPDATE_FOLDER_H_
#define UPDATER_WINDOWS_UPDATE_FOLDER_H_

#include <base_win/win32_owners.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace torquenix::update {

// %LOCALAPPDATA%\TORQUENIX\updates: at most one setup being downloaded (<build>.part) or one that is
// complete and verified (TORQUENIX-<build>-setup.exe). Anything else found there is a stray.
class UpdateFolder {
 public:
  explicit UpdateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Path() const { return folder_; }
  std::filesystem::path PartFile(const std::string& build) const;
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

// A part file opened for appending, the only writer (others may read). Writes go to the end.
class PartWriter {
 public:
  // Opens |file| (creating it) and truncates it to |keep_bytes|: 0 to start over, or the size of
  // the part already there to resume.
  bool Open(const std::filesystem::path& file, std::uint64_t keep_bytes);
  bool Append(const std::uint8_t* bytes, std::size_t size);
  // Flushed and closed.
  bool Close();

 private:
  UniqueFileHandle file_;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_FOLDER_H_
