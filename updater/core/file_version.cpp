/*
 * Reads and writes four-part file versions. Parse works from left to right, cutting each number
 * and dot off the front of its view, so whatever is left at the end is surplus text.
 */
#include "core/file_version.h"

#include <charconv>

namespace torquenix::update {

std::optional<FileVersion> FileVersion::Parse(std::string_view text) {
  FileVersion version;
  for (std::size_t index = 0; index < version.parts.size(); ++index) {
    if (index > 0) {
      if (text.empty() || text.front() != '.') {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      ++digits;
    }
    // 0 to 65535: at most five digits, and no leading zero.
    if (digits == 0 || digits > 5 || (digits > 1 && text.front() == '0')) {
      return std::nullopt;
    }
    unsigned value = 0;
    // The result needs no check: one to five digits were counted above, and even 99999 fits an
    // unsigned.
    std::from_chars(text.data(), text.data() + digits, value);
    if (value > 0xFFFF) {
      return std::nullopt;
    }
    version.parts[index] = static_cast<std::uint16_t>(value);
    text.remove_prefix(digits);
  }
  // "1.2.3.4.5" gets this far with ".5" left over.
  if (!text.empty()) {
    return std::nullopt;
  }
  return version;
}

std::string FileVersion::ToString() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

}  // namespace torquenix::update
