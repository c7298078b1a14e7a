#ifndef UPDATER_CORE_SETUP_OUTCOME_H_
#define UPDATER_CORE_SETUP_OUTCOME_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/file_version.h"

namespace torquenix::update {

// What a setup that the updater started records of how it ended, for the program's next start: one
// text "<its build> <outcome>", written by the setup itself (installer/setup_outcome.nsh) in the
// user's registry. Read as hostile input: the user can write there.
enum class SetupOutcome {
  kInstalled,       // "installed": its build is installed
  kProgramRunning,  // "program-running": nothing changed, the program still ran when its wait ended
  kFailed,          // "failed": the install did not complete
};

struct RecordedSetupOutcome {
  FileVersion build;
  SetupOutcome outcome = SetupOutcome::kFailed;
};

// At most this many characters are read: "65535.65535.65535.65535 program-running".
inline constexpr std::size_t kMaxSetupOutcomeChars = 64;

// |text| as the setup writes it; none for anything else.
std::optional<RecordedSetupOutcome> ParseSetupOutcome(std::string_view text);

// What a start makes of the setup of |started| that an earlier exit started.
struct EarlierSetupVerdict {
  // A failed attempt for the loop guard.
  bool failed_attempt = false;
  // Nothing can be said yet (the setup still runs): the record stays for a later start.
  bool undecided = false;
  // This start runs that build, or a later one.
  bool installed = false;
  // Why, in the log's words ("the setup failed").
  std::string reason;
};

// Only a setup that says it failed, or that ended without saying anything, is a failed attempt: one
// that found the program running (a user started it again while the setup waited for it to go) is
// not, nor is one still running. |running| is this start's build; |recorded| what the setup wrote,
// if anything (a record of another build counts as none); |setup_still_runs| whether the process the
// updater started is still there.
EarlierSetupVerdict DecideEarlierSetup(const FileVersion& started, const FileVersion& running,
                                       const std::optional<RecordedSetupOutcome>& recorded, bool setup_still_runs);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_SETUP_OUTCOME_H_
