#ifndef RUNNER_PORTABLE_FORWARDED_START_H_
#define RUNNER_PORTABLE_FORWARDED_START_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// A second start of the program, handed to the copy that runs: its entry-point arguments and its
// working directory, as UTF-8.
struct ForwardedStart {
  std::vector<std::string> arguments;
  std::string working_directory;
  friend bool operator==(const ForwardedStart&, const ForwardedStart&) = default;
};

// The message that carries it between the two processes (the data of a WM_COPYDATA). The receiving
// copy takes it from any process that sends it, so it reads it as hostile input within these bounds.
//
// Format: the working directory and then each argument, every one of them UTF-8 followed by one zero
// byte. No text can hold a zero byte itself: neither a path nor a command-line argument can.
inline constexpr size_t kMaxForwardedStartBytes = 64 * 1024;
// More than a command line of the system's longest (32767 UTF-16 units) can split into.
inline constexpr size_t kMaxForwardedArguments = 16384;

// Why a message was not taken as a forwarded start.
enum class ForwardedStartRejection {
  kTooLarge,
  kEmpty,
  kUnterminated,
  kTooManyArguments,
  kNotUtf8,
};

// A word for the log.
const char* DescribeRejection(ForwardedStartRejection rejection);

// The message for |start|; none when it would exceed the bounds above or a text holds a zero byte
// (the receiver would refuse it).
std::optional<std::vector<uint8_t>> EncodeForwardedStart(const ForwardedStart& start);

// The start that |message| carries, or why it is refused. Its size is checked before anything else
// is read, and each text must be well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
std::variant<ForwardedStart, ForwardedStartRejection> DecodeForwardedStart(std::span<const uint8_t> message);

#endif  // RUNNER_PORTABLE_FORWARDED_START_H_
