#ifndef UPDATER_CORE_FEED_VERIFICATION_H_
#define UPDATER_CORE_FEED_VERIFICATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/manifest.h"
#include "core/trusted_key.h"

namespace torquenix::update {

// The feed is hostile until every check below has passed, in this order; the first that fails is the
// verdict and nothing else is done with the feed.
enum class FeedCheck {
  kAccepted,
  // More than kMaxFeedBytes: nothing of it is parsed.
  kTooLarge,
  // The envelope does not parse; or, once its signature has verified, the manifest does not, or a field
  // is missing or of another type.
  kMalformed,
  // No signature whose keyid is a trusted key's verifies over the envelope's payload: the manifest's
  // bytes reach no parser before one does.
  kSignature,
  // Another product or platform.
  kProductOrPlatform,
  // |version| is not the first three numbers of |build|.
  kVersionOfBuild,
  // |expires| is not after |issued|, or more than kMaxValidity after it: a signed feed can hold newer
  // releases back for that long at most.
  kValidityPeriod,
  // |expires| is not in the future.
  kExpired,
  // |issued| is more than kMaxIssuedAhead ahead of the clock.
  kIssuedInFuture,
  // |sequence| is lower than the highest accepted before.
  kRollback,
  // |setup.size| is over kMaxSetupBytes.
  kSetupTooLarge,
  // |setup.url| is neither https nor plain http to the loopback host.
  kSetupUrl,
};

// The support log's words for |check|, e.g. "signature": one word or a few, no spaces at the ends.
const char* FeedCheckName(FeedCheck check);

inline constexpr std::size_t kMaxFeedBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxSetupBytes = std::uint64_t{512} * 1024 * 1024;
inline constexpr std::int64_t kMaxIssuedAhead = 24 * 60 * 60;
inline constexpr std::int64_t kMaxValidity = 90 * 24 * 60 * 60;

struct FeedContext {
  // The clock, in Unix seconds (UTC).
  std::int64_t now = 0;
  // The highest sequence of a feed accepted before (kept by the caller), if any, or the lowest this build
  // accepts (see sequence_floor.h).
  std::optional<std::uint64_t> highest_sequence;
};

struct FeedVerdict {
  FeedCheck check = FeedCheck::kMalformed;
  // When accepted: the manifest.
  std::optional<Manifest> manifest;
  // What exactly failed, for the log ("setup.sha256 is not 64 lower-case hex digits"); empty when
  // accepted. Never holds a URL's query string.
  std::string detail;
};

// The verdict on |feed| (the bytes the server sent) against |keys|. Throws nothing.
FeedVerdict VerifyFeed(std::string_view feed, std::span<const TrustedKey> keys, const FeedContext& context);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_FEED_VERIFICATION_H_
