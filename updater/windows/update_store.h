#ifndef UPDATER_WINDOWS_UPDATE_STORE_H_
#define UPDATER_WINDOWS_UPDATE_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace torquenix::update {

// What the updater remembers for the user, under HKCU\Software\<product>\<kUpdateStoreKeyName>:
//   HighestSequence (REG_QWORD)  the highest feed sequence accepted: a lower one later is a rollback
//                                (never held below this build's floor, MinimumFeedSequence());
//   LastCheck (REG_QWORD)        when the last check succeeded, Unix seconds (the schedule's start);
//   SetupStarted (REG_SZ)        the build whose setup was started at the last exit, until a start has
//                                seen how it ended;
//   SetupProcess (REG_BINARY)    that setup's process id and creation time, so that a start while it
//                                still runs (waiting for the program to go) leaves it undecided;
//   <kSetupOutcomeValueName> (REG_SZ)  written by that setup: its build and how it ended
//                                (core/setup_outcome.h);
//   FailedAttempts\<build> (REG_DWORD)  setups of that build that failed or ended without a word.
// The user can write here, so every value is read as hostile: a value of another type counts as none.
// A value that cannot be written leaves the updater working on what it knows (logged by the caller).
struct SetupProcess {
  std::uint32_t id = 0;
  // FILETIME, as GetProcessTimes gives it: a process id alone may be another process's by now.
  std::uint64_t created = 0;
};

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
  // Also removes the record of an earlier setup, which the one now started writes anew.
  bool SetSetupStarted(const std::string& build);
  // The build, the process and the setup's record.
  void ClearSetupStarted();

  std::optional<SetupProcess> StartedSetupProcess() const;
  bool SetStartedSetupProcess(const SetupProcess& process);

  // The setup's own record, as written (ParseSetupOutcome reads it); ClearSetupStarted removes it too.
  std::optional<std::string> RecordedSetupOutcome() const;

  int FailedAttempts(const std::string& build) const;
  bool SetFailedAttempts(const std::string& build, int attempts);
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATE_STORE_H_
