#ifndef UPDATER_CORE_MANIFEST_H_
#define UPDATER_CORE_MANIFEST_H_

#include <cstdint>
#include <optional>
#include <string>

#include "core/file_version.h"

namespace torquenix::update {

// The setup program that a feed offers.
struct SetupFile {
  std::string url;
  std::uint64_t size = 0;
  // SHA-256 of the file, 64 lower-case hex digits.
  std::string sha256;
  friend bool operator==(const SetupFile&, const SetupFile&) = default;
};

// The signed statement inside a feed, every field of its type (see feed_verification.h for the
// checks that a manifest passed before anyone sees it).
struct Manifest {
  std::string product;
  std::string platform;
  // Grows with every feed published; a feed with a lower one than a feed accepted before is a rollback.
  std::uint64_t sequence = 0;
  // Unix seconds, UTC.
  std::int64_t issued = 0;
  std::int64_t expires = 0;
  // The version users see, "19.1.2".
  std::string version;
  // The file version of the program the setup installs, "19.1.2.410".
  FileVersion build;
  bool critical = false;
  // An https page about the release.
  std::optional<std::string> notes_url;
  SetupFile setup;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

}  // namespace torquenix::update

#endif  // UPDATER_CORE_MANIFEST_H_
