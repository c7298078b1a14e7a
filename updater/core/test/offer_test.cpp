#include "core/offer.h"

#include <gtest/gtest.h>

namespace torquenix::update {
namespace {

TEST(OfferTest, OffersOnlyAHigherBuildNotGivenUp) {
  struct Case {
    const char* feed_build;
    const char* running;
    int failed_attempts;
    OfferDecision expected;
  };
  const Case cases[] = {
      {"19.1.2.410", "19.1.1.403", 0, OfferDecision::kOffer},
      {"19.1.1.404", "19.1.1.403", 0, OfferDecision::kOffer},
      {"19.1.1.404", "19.1.1.403", 2, OfferDecision::kOffer},
      {"19.1.1.404", "19.1.1.403", 3, OfferDecision::kGivenUp},
      {"19.1.1.404", "19.1.1.403", 7, OfferDecision::kGivenUp},
      {"19.1.1.403", "19.1.1.403", 0, OfferDecision::kNotNewer},
      {"19.1.1.402", "19.1.1.403", 0, OfferDecision::kNotNewer},
      {"19.0.9.999", "19.1.1.403", 0, OfferDecision::kNotNewer},
      // Not newer wins over given up: an old build is never offered, whatever its attempts.
      {"19.1.1.403", "19.1.1.403", 5, OfferDecision::kNotNewer},
      // All four parts count, as numbers.
      {"20.0.0.0", "19.9.9.9999", 0, OfferDecision::kOffer},
      {"19.1.1.9", "19.1.1.10", 0, OfferDecision::kNotNewer},
  };
  for (const Case& c : cases) {
    Manifest manifest;
    manifest.build = *FileVersion::Parse(c.feed_build);
    EXPECT_EQ(DecideOffer(manifest, *FileVersion::Parse(c.running), c.failed_attempts), c.expected)
        << c.feed_build << " over " << c.running << " after " << c.failed_attempts << ": "
        << OfferDecisionName(DecideOffer(manifest, *FileVersion::Parse(c.running), c.failed_attempts));
  }
}

}  // namespace
}  // namespace torquenix::update
