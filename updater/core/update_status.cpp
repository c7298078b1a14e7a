/*
 * Maps each updater state to a fixed lower-case word through one switch; a value outside the
 * enumeration falls past it and yields "unknown".
 */
#include "core/update_status.h"

namespace torquenix::update {

const char* UpdateStateName(UpdateState state) {
  switch (state) {
    case UpdateState::kDisabled:
      return "disabled";
    case UpdateState::kIdle:
      return "idle";
    case UpdateState::kChecking:
      return "checking";
    case UpdateState::kDownloading:
      return "downloading";
    case UpdateState::kReady:
      return "ready";
    case UpdateState::kFailed:
      return "failed";
  }
  return "unknown";
}

}  // namespace torquenix::update
