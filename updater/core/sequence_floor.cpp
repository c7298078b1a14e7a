#include "core/sequence_floor.h"

#include <algorithm>

// The build gives the commit's time (cmake/Reproducible.cmake) to this file alone, so that a new commit
// recompiles nothing else.
#ifndef TORQUENIX_MINIMUM_FEED_SEQUENCE
#error "TORQUENIX_MINIMUM_FEED_SEQUENCE (the commit's time in seconds) is defined by the build"
#endif

namespace torquenix::update {

std::uint64_t MinimumFeedSequence() { return std::uint64_t{TORQUENIX_MINIMUM_FEED_SEQUENCE}; }

std::uint64_t HeldSequence(std::optional<std::uint64_t> stored) {
  return std::max(stored.value_or(0), MinimumFeedSequence());
}

}  // namespace torquenix::update
