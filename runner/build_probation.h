#ifndef RUNNER_BUILD_PROBATION_H_
#define RUNNER_BUILD_PROBATION_H_

// The program's part in the launcher's probation (launcher/state/install_state.h): a build installed
// in its own folder tells the install folder's state file that it has shown its first frame, and the
// build the launcher went back to writes that rollback to the support log, once. A program run from
// anywhere else (the bundle as built) does neither.

#include <string>

// The running program, of |build| (its four-part version), has shown its first frame.
void NoteFirstFrame(const std::string& build);

// Writes a rollback the launcher made to |build|, the running one, if it is not in the support log yet.
void LogRollbackIfAny(const std::string& build);

#endif  // RUNNER_BUILD_PROBATION_H_
