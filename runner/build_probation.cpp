#include "build_probation.h"

#include <filesystem>
#include <optional>

#include "install_layout.h"
#include "install_state.h"
#include "support_events.h"

namespace {

namespace install = torquenix::install;

// Changes the state file of |build|'s install folder by |change|, under the state's lock.
template <typename Change>
void ChangeState(const std::string& build, Change change) {
  const std::optional<std::filesystem::path> root = install::InstallRootOf(install::ThisProgram(), build);
  if (!root) return;
  const install::InstallStateLock lock;
  if (!lock.held()) return;
  const std::optional<install::InstallState> state = install::ReadInstallState(*root);
  if (!state) return;
  if (const std::optional<install::InstallState> next = change(*state)) install::WriteInstallState(*root, *next);
}

}  // namespace

void NoteFirstFrame(const std::string& build) {
  ChangeState(build, [&build](const install::InstallState& state) { return install::AfterFirstFrame(state, build); });
}

void LogRollbackIfAny(const std::string& build) {
  ChangeState(build, [&build](const install::InstallState& state) -> std::optional<install::InstallState> {
    if (!state.rollback_to_log || state.current != build) return std::nullopt;
    LogBuildRolledBack(*state.rollback_to_log, install::kMaxFailedStarts, build);
    return install::AfterRollbackLogged(state);
  });
}
