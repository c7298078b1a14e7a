#ifndef LAUNCHER_STATE_INSTALL_STATE_H_
#define LAUNCHER_STATE_INSTALL_STATE_H_

// What the install folder's state file says: which build is current, the build before it (kept
// until the current one has shown its first frame once), the current build's starts that have not
// reached it yet, and the builds that were rolled back. The setup, the launcher and the program read
// and write it; this is its one reading and writing, and the decisions taken on it, without the
// system's API.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torquenix::install {

// The most a state file may hold; a longer one is not read at all.
inline constexpr std::size_t kMaxStateFileBytes = 4096;
// The most rolled-back builds the file remembers (the newest are kept).
inline constexpr std::size_t kMaxRolledBackBuilds = 16;
// Starts of a build on probation that did not show its first frame, after which the next start runs
// the previous build again.
inline constexpr int kMaxFailedStarts = 2;

// A four-part build "a.b.c.d", each part a decimal number from 0 to 65535 without leading zeros: what
// a version block holds, and what names a build's folder.
bool IsBuildName(std::string_view text);
// The order of two build names (both IsBuildName): negative, zero or positive.
int CompareBuilds(std::string_view a, std::string_view b);

struct InstallState {
  std::string current;
  std::optional<std::string> previous;
  // Starts of |current| begun while it was on probation and not known to have shown a first frame.
  int failed_starts = 0;
  // |current| has shown its first frame once: it is no longer on probation.
  bool passed = false;
  std::vector<std::string> rolled_back;
  // A rollback the program has not written to the support log yet: the build rolled back.
  std::optional<std::string> rollback_to_log;

  bool operator==(const InstallState&) const = default;
};

// |text| read as a state file; nullopt when it is longer than kMaxStateFileBytes, has no current
// build, names a build badly, holds a key twice (but rolled-back) or a count out of range. Unknown
// keys are skipped, so that an older launcher reads what a newer setup writes.
std::optional<InstallState> ParseInstallState(std::string_view text);
// The file's text for |state|.
std::string FormatInstallState(const InstallState& state);

// The state right after the setup made |build| current over |before| (nullopt: a first install or a
// copy installed before build folders). The last build known to start (the current one once it
// passed probation, else the one before it) stays as the previous one, on which the launcher can fall
// back, if |folder_exists| says its folder is there; a build the user installs again is no longer held
// as rolled back. Installing the current build again changes nothing else.
InstallState SwitchedTo(const std::optional<InstallState>& before, const std::string& build,
                        const std::function<bool(const std::string&)>& folder_exists);

// What the launcher does at a start.
struct LaunchPlan {
  // The build to start.
  std::string build;
  // The state to write before starting it, when it changes.
  std::optional<InstallState> next;
  // True when this start rolls the current build back.
  bool rolls_back = false;
};

// The launcher's decision. |copy_running|: the program already runs, so this start only hands its
// arguments to it and counts for nothing. |previous_exists|: the previous build's folder is there.
LaunchPlan PlanLaunch(const InstallState& state, bool copy_running, bool previous_exists);

// The state once the running |build| has shown its first frame: nullopt when nothing changes.
std::optional<InstallState> AfterFirstFrame(const InstallState& state, std::string_view build);
// The state once a rollback has been written to the support log: nullopt when there was none.
std::optional<InstallState> AfterRollbackLogged(const InstallState& state);
// The state without the previous build, once the current one has passed probation: nullopt while
// it is on probation or when there is no previous build.
std::optional<InstallState> AfterProbation(const InstallState& state);

// Whether |build| was rolled back on this install.
bool WasRolledBack(const InstallState& state, std::string_view build);

}  // namespace torquenix::install

#endif  // LAUNCHER_STATE_INSTALL_STATE_H_
