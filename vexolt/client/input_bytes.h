#ifndef VEXOLT_CLIENT_INPUT_BYTES_H_
#define VEXOLT_CLIENT_INPUT_BYTES_H_

#include <optional>
#include <string>

// The bytes of the file at |utf8_path|; none when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& utf8_path);

// |text| without one trailing "\n" or "\r\n", as a password file or stream ends a line.
std::string WithoutLineEnd(std::string text);

#endif  // VEXOLT_CLIENT_INPUT_BYTES_H_
