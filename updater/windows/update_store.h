#ifndef UPDATER_WINDOWS_UPDATE_STORE_H_
#define UPDATER_WINDOWS_UPDATE_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace torquenix::update {

// What the updater remembers for the user, under HKCU\<kUpdateStoreKey>:
//   HighestSequence (REG_QWORD)  the highest feed sequence accepted: a lower one later is a rollback
//                                (never held below this build's floor, MinimumFeedSequence());
//   LastCheck (REG_QWORD)        when the last check succeeded, Unix seconds (the schedule's start);
//   SetupStarted (REG_SZ)        the build whose setup was started at the last exit, until the next start
//                                has seen whether it was installed;
//   FailedAttempts\<build> (REG_DWORD)  setups of that build that were started and left the old build
//                                installed.
// The user can write here, so every value is read as hostile: a value of another type counts as none.
// A value that cannot be written leaves the updater working on what it knows (logged by the caller).
inline constexpr wchar_t kUpdateStoreKey[] = L"Software\\TORQUENIX\\Update";

class UpdateStore {
 public:
  // The sequence feeds are held to (HeldSequence): a stored value of another type is logged and
  // counts as none, so the floor holds.
  std::uint64_t HighestSequence() const;
  // A failed write is logged: until one succeeds, feeds are held to what was stored before.
  bool SetHighestSequence(std::uint64_t sequence);

  std::optional<std::int64_t> LastCheck() const;
  bool SetLastCheck(std::int64_t unix_seconds);

  std::optional<std::string> SetupStarted() const;
  bool SetSetupStarted(const std::string& build);
  void ClearSetupStarted();

  int FailedAttempts(const std::string& build) const;
  bool SetFailedAttempts(const std::string& build, int attempts);
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_STORE_H_
