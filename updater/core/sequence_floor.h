#ifndef UPDATER_CORE_SEQUENCE_FLOOR_H_
#define UPDATER_CORE_SEQUENCE_FLOOR_H_

#include <cstdint>
#include <optional>

namespace torquenix::update {

// The lowest sequence a feed may have for this build: the time, in Unix seconds, of the commit it was
// built from. Feeds are numbered by their issue time, so every feed published after this build lies
// above it, and a copy whose record of the highest sequence is gone or damaged still refuses the feeds
// that came before its own build.
std::uint64_t MinimumFeedSequence();

// The sequence a feed is held to: the higher of the one kept from the feeds accepted before
// (|stored|, none when there is no record or the record is damaged) and MinimumFeedSequence().
std::uint64_t HeldSequence(std::optional<std::uint64_t> stored);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_SEQUENCE_FLOOR_H_
