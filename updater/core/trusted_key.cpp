/*
 * Derives a key's identifier and checks Ed25519 signatures, both through OpenSSL's EVP calls. The
 * two functions share no state and report OpenSSL failures in their return values: an empty keyid,
 * or false. OpenSSL objects sit in owning pointers, so the early returns release them.
 */
#include "core/trusted_key.h"

#include <openssl/evp.h>

#include "openssl_owners.h"

namespace torquenix::update {

std::string KeyIdOf(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &digest_length, EVP_sha256(), nullptr) != 1 ||
      digest_length * 2 < kKeyIdDigits) {
    return {};
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string keyid;
  // Each byte gives two digits, high half first: 0xAF becomes "af", so 8 bytes fill the 16 digits.
  for (std::size_t index = 0; index < kKeyIdDigits / 2; ++index) {
    keyid += kHex[digest[index] >> 4];
    keyid += kHex[digest[index] & 0xF];
  }
  return keyid;
}

bool VerifyEd25519(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key, std::string_view message,
                   std::span<const std::uint8_t> signature) {
  if (signature.size() != kEd25519SignatureBytes) {
    return false;
  }
  const vexolt::EvpPkeyPtr public_key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!public_key) {
    return false;
  }
  const vexolt::DigestContextPtr context(EVP_MD_CTX_new());
  // Ed25519 signs the message itself: no digest is named.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) {
    return false;
  }
  // EVP_DigestVerify may return 0 or a negative value on failure, so only exactly 1 counts as
  // valid.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace torquenix::update
