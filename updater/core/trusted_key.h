#ifndef UPDATER_CORE_TRUSTED_KEY_H_
#define UPDATER_CORE_TRUSTED_KEY_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace torquenix::update {

// An Ed25519 public key whose signatures on a feed the program trusts.
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
// A keyid is this many lower-case hex digits.
inline constexpr std::size_t kKeyIdDigits = 16;

struct TrustedKey {
  // KeyIdOf(key).
  std::string keyid;
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
};

// The first 16 hex digits (8 bytes) of the SHA-256 of the raw 32-byte public key, lower case. Empty only
// when OpenSSL cannot compute a digest.
std::string KeyIdOf(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key);

// Whether |key| encodes a point of small order (one of the eight whose multiple by the cofactor 8 is the
// neutral point), in its canonical form or a non-canonical one (y at or above p, or x = 0 with the sign
// bit set). OpenSSL verifies against such keys, and with one of them a signature can be made for any
// message without a private key (with 01 00..00, R = the base point and S = 1): they are never trusted.
bool IsSmallOrderEd25519Key(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key);

// Whether |signature| is |key|'s Ed25519 signature (RFC 8032, pure Ed25519) over |message|, through
// OpenSSL's EVP interface. False too when OpenSSL fails, and for a key of small order.
bool VerifyEd25519(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key, std::string_view message,
                   std::span<const std::uint8_t> signature);

}  // namespace torquenix::update

#endif  // UPDATER_CORE_TRUSTED_KEY_H_
