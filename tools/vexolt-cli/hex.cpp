/*
 * Converts between bytes and hexadecimal text, going one digit pair at a time through a digit
 * lookup in either direction.
 */
#include "hex.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::optional<uint8_t> DigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
  if (digit >= 'A' && digit <= 'F') return static_cast<uint8_t>(digit - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
  // An odd count is refused first, so index + 1 below stays inside the text. Empty text passes and
  // gives an empty vector, not nullopt.
  if (text.size() % 2 != 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t index = 0; index < text.size(); index += 2) {
    const std::optional<uint8_t> high = DigitValue(text[index]);
    const std::optional<uint8_t> low = DigitValue(text[index + 1]);
    if (!high || !low) {
      return std::nullopt;
    }
    // The first digit is the high half: "4F" gives 4 << 4 | 15, which is 79.
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

std::string FormatHex(const std::vector<uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}
