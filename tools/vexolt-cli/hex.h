#ifndef VEXOLT_CLI_HEX_H_
#define VEXOLT_CLI_HEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pairs of hexadecimal digits, either case; none for an odd count or any other character.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text);

// Two lowercase digits per byte.
std::string FormatHex(const std::vector<uint8_t>& bytes);

#endif  // VEXOLT_CLI_HEX_H_
