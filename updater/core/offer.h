#ifndef UPDATER_CORE_OFFER_H_
#define UPDATER_CORE_OFFER_H_

#include "core/file_version.h"
#include "core/manifest.h"

namespace torquenix::update {

// A setup started for a build that a later start still finds not installed is a failed attempt; after
// this many for one build, that build is not offered again (a feed with a higher one is).
inline constexpr int kMaxInstallAttempts = 3;

enum class OfferDecision {
  kOffer,
  // The feed's build is not higher than the running program's.
  kNotNewer,
  // kMaxInstallAttempts failed for this build.
  kGivenUp,
  // The build was installed and did not start: the launcher went back from it (install_state.h).
  kRolledBack,
};

// The log's words for |decision|.
const char* OfferDecisionName(OfferDecision decision);

// Whether to offer an accepted |manifest| to a program of build |running|, after
// |failed_attempts_for_that_build| failed attempts to install manifest.build.
OfferDecision DecideOffer(const Manifest& manifest, const FileVersion& running, int failed_attempts_for_that_build);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_OFFER_H_
