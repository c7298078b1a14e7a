#ifndef UPDATER_CORE_FILE_VERSION_H_
#define UPDATER_CORE_FILE_VERSION_H_

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torquenix::update {

// The four numbers of a program file's version block (major.minor.patch.build), 16 bits each: the
// updater compares builds by them.
struct FileVersion {
  std::array<std::uint16_t, 4> parts{};

  // "19.1.2.410": exactly four decimal numbers from 0 to 65535, without signs, blanks or leading zeros.
  static std::optional<FileVersion> Parse(std::string_view text);
  std::string ToString() const;

  friend auto operator<=>(const FileVersion&, const FileVersion&) = default;
};

}  // namespace torquenix::update

#endif  // UPDATER_CORE_FILE_VERSION_H_
