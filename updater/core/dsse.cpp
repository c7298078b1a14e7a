/*
 * Turns the text of a signed envelope into its decoded parts, and builds the byte string that its
 * signatures cover. ParseEnvelope() wraps ReadEnvelope(), which checks the JSON's shape before
 * decoding the payload and each signature with DecodeBase64(). Problems come back as text for the
 * log. No signature is verified here; that needs the keys, the decoded payload and
 * PreAuthenticationEncoding().
 */
#include "core/dsse.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/strict_json.h"
#include "core/trusted_key.h"

namespace torquenix::update {

// The lengths fix where each part ends, so two different pairs cannot give the same bytes. Type
// "a/b" with payload "hi" gives "DSSEv1 3 a/b 2 hi".
std::string PreAuthenticationEncoding(std::string_view type, std::string_view payload) {
  std::string encoding = "DSSEv1 ";
  encoding += std::to_string(type.size());
  encoding += ' ';
  encoding += type;
  encoding += ' ';
  encoding += std::to_string(payload.size());
  encoding += ' ';
  encoding += payload;
  return encoding;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Padded base64 comes in groups of four. The upper bound keeps the casts to int below from
  // overflowing, as OpenSSL takes the length as an int.
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return std::nullopt;
  }
  const auto is_alphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  // Padding only at the end, at most two.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  // Checked here because EVP_DecodeBlock itself tolerates blanks around the text.
  if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), is_alphabet)) {
    return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  const int decoded =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Four characters give three bytes, padding included: "QQ==" decodes to 3 bytes here and is cut
  // to 1 below.
  if (decoded < 0 || static_cast<std::size_t>(decoded) != bytes.size()) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(bytes.size() - padding);
  // Canonical only: one text for one value, so the unused bits of the last group must be zero.
  std::string again(text.size() + 1, '\0');
  // Encoding the result again exposes stray bits: "QR==" decodes to the same single byte as
  // "QQ==", but encodes back to "QQ==", so it is refused. The extra byte in |again| is for the NUL
  // that EVP_EncodeBlock appends.
  const int encoded =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(again.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  if (encoded < 0 || std::string_view(again.data(), static_cast<std::size_t>(encoded)) != text) {
    return std::nullopt;
  }
  return bytes;
}

namespace {

std::variant<Envelope, std::string> ReadEnvelope(std::string_view text) {
  auto parsed = ParseStrictJson(text, kMaxJsonDepth);
  if (const auto* reason = std::get_if<std::string>(&parsed)) {
    return "the envelope is " + *reason;
  }
  // A reference into |parsed|, as are the iterators found below, so |parsed| has to outlive them.
  const nlohmann::json& json = std::get<nlohmann::json>(parsed);
  if (!json.is_object()) {
    return std::string("the envelope is not a JSON object");
  }
  const auto type = json.find("payloadType");
  const auto payload = json.find("payload");
  const auto signatures = json.find("signatures");
  if (type == json.end() || !type->is_string()) {
    return std::string("the envelope's payloadType is missing or not a string");
  }
  if (payload == json.end() || !payload->is_string()) {
    return std::string("the envelope's payload is missing or not a string");
  }
  if (signatures == json.end() || !signatures->is_array()) {
    return std::string("the envelope's signatures are missing or not a list");
  }
  // Bounding the count here also bounds the decoding below and the verification work for a caller
  // that tries each signature.
  if (signatures->empty() || signatures->size() > kMaxEnvelopeSignatures) {
    return "the envelope has " + std::to_string(signatures->size()) + " signatures, not 1 to " +
           std::to_string(kMaxEnvelopeSignatures);
  }
  Envelope envelope;
  envelope.payload_type = type->get<std::string>();
  auto payload_bytes = DecodeBase64(payload->get_ref<const std::string&>());
  if (!payload_bytes) {
    return std::string("the envelope's payload is not base64");
  }
  envelope.payload = std::move(*payload_bytes);
  for (const nlohmann::json& signature : *signatures) {
    if (!signature.is_object()) {
      return std::string("a signature is not a JSON object");
    }
    const auto keyid = signature.find("keyid");
    const auto sig = signature.find("sig");
    if (keyid == signature.end() || !keyid->is_string() || sig == signature.end() || !sig->is_string()) {
      return std::string("a signature's keyid or sig is missing or not a string");
    }
    auto sig_bytes = DecodeBase64(sig->get_ref<const std::string&>());
    if (!sig_bytes) {
      return std::string("a signature's sig is not base64");
    }
    // Only the length is checked, so a signature that gets through has the right size but may
    // still be wrong.
    if (sig_bytes->size() != kEd25519SignatureBytes) {
      return "a signature's sig is " + std::to_string(sig_bytes->size()) + " bytes, not " +
             std::to_string(kEd25519SignatureBytes);
    }
    envelope.signatures.push_back(
        EnvelopeSignature{keyid->get<std::string>(), std::vector<std::uint8_t>(sig_bytes->begin(), sig_bytes->end())});
  }
  return envelope;
}

}  // namespace

// Exceptions such as a failed allocation become an ordinary reason, so callers have a single
// failure path.
std::variant<Envelope, std::string> ParseEnvelope(std::string_view text) {
  try {
    return ReadEnvelope(text);
  } catch (const std::exception&) {
    return std::string("the envelope could not be read (out of memory)");
  }
}

}  // namespace torquenix::update
