#ifndef UPDATER_CORE_DOWNLOAD_CHECK_H_
#define UPDATER_CORE_DOWNLOAD_CHECK_H_

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "openssl_owners.h"

namespace torquenix::update {

enum class DownloadOutcome {
  // Exactly the expected size, and the SHA-256 matches.
  kComplete,
  // Fewer bytes than expected so far: a later attempt may resume.
  kShort,
  // Every byte arrived but the SHA-256 differs.
  kHashMismatch,
  // More bytes than expected arrived (Append refused them).
  kTooLong,
  // OpenSSL failed to compute the digest.
  kDigestFailed,
};

// The log's words for |outcome|.
const char* DownloadOutcomeName(DownloadOutcome outcome);

// The bytes of a setup as they arrive, against the size and SHA-256 that the accepted feed gave:
// hashed as they come, refused as soon as there would be more than the size. For a resumed download the
// caller first appends the bytes already in the part file.
class DownloadCheck {
 public:
  // |expected_sha256|: 64 lower-case hex digits.
  DownloadCheck(std::uint64_t expected_size, std::string_view expected_sha256);
  ~DownloadCheck();
  DownloadCheck(const DownloadCheck&) = delete;
  DownloadCheck& operator=(const DownloadCheck&) = delete;

  // Takes |bytes|; false, and nothing of them taken, when the total would exceed the expected size
  // (from then on the outcome is kTooLong) or the digest fails (kDigestFailed).
  bool Append(std::span<const std::uint8_t> bytes);
  // The outcome of what was appended. kComplete and kHashMismatch only once all bytes are in.
  DownloadOutcome Finish();

  std::uint64_t received() const { return received_; }
  std::uint64_t expected_size() const { return expected_size_; }

 private:
  std::uint64_t expected_size_;
  std::string expected_sha256_;
  std::uint64_t received_ = 0;
  bool too_long_ = false;
  bool failed_ = false;
  vexolt::DigestContextPtr digest_;
  std::optional<DownloadOutcome> outcome_;
};

}  // namespace torquenix::update

#endif  // UPDATER_CORE_DOWNLOAD_CHECK_H_
