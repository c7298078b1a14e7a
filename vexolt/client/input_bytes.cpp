#include "input_bytes.h"

#include <filesystem>
#include <fstream>

std::optional<std::string> ReadFileBytes(const std::string& utf8_path) {
  // A char8_t path is UTF-8 on every platform; a char one would be the ANSI code page on Windows.
  std::ifstream file(std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end())), std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  char chunk[1 << 14];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  // A directory opens but does not read.
  if (file.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::string WithoutLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
  return text;
}
