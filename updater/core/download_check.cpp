/*
 * Checks a download while it arrives: the constructor starts a SHA-256, Append() counts and hashes
 * each piece, and Finish() compares the total and the digest with what was expected. Failure and
 * excess length are remembered, so every later call reports them again.
 */
#include "core/download_check.h"

namespace torquenix::update {

const char* DownloadOutcomeName(DownloadOutcome outcome) {
  switch (outcome) {
    case DownloadOutcome::kComplete:
      return "complete";
    case DownloadOutcome::kShort:
      return "short";
    case DownloadOutcome::kHashMismatch:
      return "hash mismatch";
    case DownloadOutcome::kTooLong:
      return "more bytes than the feed's size";
    case DownloadOutcome::kDigestFailed:
      return "digest failed";
  }
  return "unknown";
}

DownloadCheck::DownloadCheck(std::uint64_t expected_size, std::string_view expected_sha256)
    : expected_size_(expected_size), expected_sha256_(expected_sha256), digest_(EVP_MD_CTX_new()) {
  failed_ = !digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1;
}

DownloadCheck::~DownloadCheck() = default;

bool DownloadCheck::Append(std::span<const std::uint8_t> bytes) {
  if (failed_ || too_long_ || outcome_) {
    return false;
  }
  // received_ never exceeds expected_size_, so this subtraction cannot wrap, whereas adding the
  // sizes could. With 90 of 100 bytes in, a piece of 11 is refused whole.
  if (bytes.size() > expected_size_ - received_) {
    too_long_ = true;
    return false;
  }
  if (EVP_DigestUpdate(digest_.get(), bytes.data(), bytes.size()) != 1) {
    failed_ = true;
    return false;
  }
  received_ += bytes.size();
  return true;
}

DownloadOutcome DownloadCheck::Finish() {
  if (failed_) {
    return DownloadOutcome::kDigestFailed;
  }
  if (too_long_) {
    return DownloadOutcome::kTooLong;
  }
  // Returns before the digest is finalized, so Append() can go on after a short result.
  if (received_ < expected_size_) {
    return DownloadOutcome::kShort;
  }
  // A digest context can be finalized only once, so the outcome is stored and repeated calls
  // return it.
  if (!outcome_) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest_.get(), digest, &length) != 1) {
      failed_ = true;
      return DownloadOutcome::kDigestFailed;
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
      hex += kHex[digest[index] >> 4];
      hex += kHex[digest[index] & 0xF];
    }
    outcome_ = hex == expected_sha256_ ? DownloadOutcome::kComplete : DownloadOutcome::kHashMismatch;
  }
  return *outcome_;
}

}  // namespace torquenix::update
