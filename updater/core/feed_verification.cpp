#include "core/feed_verification.h"

#include <torquenix/shared_names.h>
#include <torquenix/version.h>

#include <algorithm>
#include <exception>

#include "core/dsse.h"
#include "core/manifest_parse.h"
#include "core/rfc3339.h"
#include "core/url_policy.h"

namespace torquenix::update {

const char* FeedCheckName(FeedCheck check) {
  switch (check) {
    case FeedCheck::kAccepted:
      return "accepted";
    case FeedCheck::kTooLarge:
      return "too large";
    case FeedCheck::kMalformed:
      return "malformed";
    case FeedCheck::kSignature:
      return "signature";
    case FeedCheck::kProductOrPlatform:
      return "product or platform";
    case FeedCheck::kVersionOfBuild:
      return "version of build";
    case FeedCheck::kValidityPeriod:
      return "validity period";
    case FeedCheck::kExpired:
      return "expired";
    case FeedCheck::kIssuedInFuture:
      return "issued in the future";
    case FeedCheck::kRollback:
      return "rollback";
    case FeedCheck::kSetupTooLarge:
      return "setup too large";
    case FeedCheck::kSetupUrl:
      return "setup URL";
  }
  return "unknown";
}

namespace {

FeedVerdict Refuse(FeedCheck check, std::string detail) { return FeedVerdict{check, std::nullopt, std::move(detail)}; }

// Whether a signature in |envelope| by one of |keys| verifies over the envelope's encoding.
bool HasTrustedSignature(const Envelope& envelope, std::span<const TrustedKey> keys) {
  // Built once, since every signature covers the same type and decoded payload bytes, the same
  // payload that the manifest is parsed from.
  const std::string signed_bytes = PreAuthenticationEncoding(envelope.payload_type, envelope.payload);
  return std::any_of(envelope.signatures.begin(), envelope.signatures.end(), [&](const EnvelopeSignature& signature) {
    return std::any_of(keys.begin(), keys.end(), [&](const TrustedKey& key) {
      // The keyid only selects which key to try; the Ed25519 check decides. One match is enough,
      // and with no keys nothing matches, so the feed is refused.
      return key.keyid == signature.keyid && VerifyEd25519(key.key, signed_bytes, signature.sig);
    });
  });
}

FeedVerdict Verify(std::string_view feed, std::span<const TrustedKey> keys, const FeedContext& context) {
  if (feed.size() > kMaxFeedBytes) {
    return Refuse(FeedCheck::kTooLarge,
                  std::to_string(feed.size()) + " bytes, more than " + std::to_string(kMaxFeedBytes));
  }
  auto parsed_envelope = ParseEnvelope(feed);
  if (auto* reason = std::get_if<std::string>(&parsed_envelope)) {
    return Refuse(FeedCheck::kMalformed, std::move(*reason));
  }
  const Envelope& envelope = std::get<Envelope>(parsed_envelope);
  if (envelope.payload_type != kUpdatePayloadType) {
    return Refuse(FeedCheck::kMalformed, "the envelope's payloadType is not " + std::string(kUpdatePayloadType));
  }
  if (!HasTrustedSignature(envelope, keys)) {
    return Refuse(FeedCheck::kSignature, "no signature by a trusted key verifies");
  }
  auto parsed_manifest = ParseManifest(envelope.payload);
  if (auto* reason = std::get_if<std::string>(&parsed_manifest)) {
    return Refuse(FeedCheck::kMalformed, std::move(*reason));
  }
  Manifest& manifest = std::get<Manifest>(parsed_manifest);

  if (manifest.product != TORQUENIX_PRODUCT_NAME || manifest.platform != kUpdatePlatform) {
    return Refuse(FeedCheck::kProductOrPlatform, "the feed is for another product or platform");
  }
  const auto& parts = manifest.build.parts;
  const std::string version_of_build =
      std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
  if (manifest.version != version_of_build) {
    return Refuse(FeedCheck::kVersionOfBuild, "version " + manifest.version + ", but build " +
                                                  manifest.build.ToString() + " is of version " + version_of_build);
  }
  if (manifest.expires <= manifest.issued || manifest.expires - manifest.issued > kMaxValidity) {
    return Refuse(FeedCheck::kValidityPeriod, "issued " + FormatRfc3339Utc(manifest.issued) + ", expires " +
                                                  FormatRfc3339Utc(manifest.expires) +
                                                  ": it must expire after it, 90 days at most");
  }
  if (manifest.expires <= context.now) {
    return Refuse(FeedCheck::kExpired, "expired " + FormatRfc3339Utc(manifest.expires));
  }
  if (manifest.issued > context.now && manifest.issued - context.now > kMaxIssuedAhead) {
    return Refuse(FeedCheck::kIssuedInFuture, "issued " + FormatRfc3339Utc(manifest.issued));
  }
  if (context.highest_sequence && manifest.sequence < *context.highest_sequence) {
    return Refuse(FeedCheck::kRollback, "sequence " + std::to_string(manifest.sequence) + ", lower than " +
                                            std::to_string(*context.highest_sequence) +
                                            " (the highest accepted before, or this build's lowest)");
  }
  if (manifest.setup.size > kMaxSetupBytes) {
    return Refuse(FeedCheck::kSetupTooLarge, "setup of " + std::to_string(manifest.setup.size) + " bytes");
  }
  if (!IsAllowedUpdateUrl(manifest.setup.url)) {
    return Refuse(FeedCheck::kSetupUrl, "the setup's URL is neither https nor http to this machine");
  }
  return FeedVerdict{FeedCheck::kAccepted, std::move(manifest), {}};
}

}  // namespace

// An exception becomes a malformed verdict, so a failure while checking can never look like
// acceptance.
FeedVerdict VerifyFeed(std::string_view feed, std::span<const TrustedKey> keys, const FeedContext& context) {
  try {
    return Verify(feed, keys, context);
  } catch (const std::exception&) {
    return FeedVerdict{FeedCheck::kMalformed, std::nullopt, "the feed could not be read (out of memory)"};
  }
}

}  // namespace torquenix::update
