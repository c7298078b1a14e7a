#ifndef UPDATER_CORE_DSSE_H_
#define UPDATER_CORE_DSSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace torquenix::update {

// The signature envelope of a feed (DSSE): {"payloadType", "payload" (base64), "signatures":
// [{"keyid", "sig" (base64)}]}. Each signature covers PreAuthenticationEncoding(type, payload bytes).

// "DSSEv1" SP len(type) SP type SP len(payload) SP payload, lengths in decimal ASCII.
std::string PreAuthenticationEncoding(std::string_view type, std::string_view payload);

struct EnvelopeSignature {
  std::string keyid;
  std::vector<std::uint8_t> sig;
};

struct Envelope {
  std::string payload_type;
  // The payload's bytes, decoded.
  std::string payload;
  std::vector<EnvelopeSignature> signatures;
};

// Bounds on an envelope, beyond the feed's own size bound: a feed that needs more is malformed.
inline constexpr std::size_t kMaxEnvelopeSignatures = 16;
inline constexpr std::size_t kMaxJsonDepth = 8;

// The envelope of |text|, or why it is not one (for the log): not JSON, nested deeper than kMaxJsonDepth, a
// key twice in one object, a field missing or of another type, base64 that is not canonical standard
// base64, no signature or more than kMaxEnvelopeSignatures, a signature not 64 bytes long. Fields it does
// not know are ignored. Throws nothing.
std::variant<Envelope, std::string> ParseEnvelope(std::string_view text);

// Strict standard base64 (RFC 4648 section 4, padded, no blanks): the bytes, or nothing.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_DSSE_H_
