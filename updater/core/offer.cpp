#include "core/offer.h"

namespace torquenix::update {

const char* OfferDecisionName(OfferDecision decision) {
  switch (decision) {
    case OfferDecision::kOffer:
      return "offered";
    case OfferDecision::kNotNewer:
      return "not newer";
    case OfferDecision::kGivenUp:
      return "given up";
    case OfferDecision::kRolledBack:
      return "rolled back on this computer";
  }
  return "unknown";
}

OfferDecision DecideOffer(const Manifest& manifest, const FileVersion& running, int failed_attempts_for_that_build) {
  // Tested before the attempts, so a build that is already running is "not newer" however many
  // attempts failed.
  if (manifest.build <= running) {
    return OfferDecision::kNotNewer;
  }
  if (failed_attempts_for_that_build >= kMaxInstallAttempts) {
    return OfferDecision::kGivenUp;
  }
  return OfferDecision::kOffer;
}

}  // namespace torquenix::update
