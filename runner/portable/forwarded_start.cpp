#include "forwarded_start.h"

#include <utf8cpp/utf8.h>

#include <algorithm>

namespace {

bool HoldsZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

const char* DescribeRejection(ForwardedStartRejection rejection) {
  switch (rejection) {
    case ForwardedStartRejection::kTooLarge:
      return "larger than 64 KiB";
    case ForwardedStartRejection::kEmpty:
      return "empty";
    case ForwardedStartRejection::kUnterminated:
      return "last text not terminated";
    case ForwardedStartRejection::kTooManyArguments:
      return "too many arguments";
    case ForwardedStartRejection::kNotUtf8:
      return "text not UTF-8";
  }
  return "unknown";
}

std::optional<std::vector<uint8_t>> EncodeForwardedStart(const ForwardedStart& start) {
  if (start.arguments.size() > kMaxForwardedArguments || HoldsZeroByte(start.working_directory) ||
      std::any_of(start.arguments.begin(), start.arguments.end(), HoldsZeroByte)) {
    return std::nullopt;
  }
  size_t size = start.working_directory.size() + 1;
  for (const std::string& argument : start.arguments) {
    size += argument.size() + 1;
    if (size > kMaxForwardedStartBytes) {
      return std::nullopt;
    }
  }
  // Covers a start without arguments, for which the loop never ran its own check.
  if (size > kMaxForwardedStartBytes) {
    return std::nullopt;
  }
  std::vector<uint8_t> message;
  message.reserve(size);
  const auto append = [&message](const std::string& text) {
    message.insert(message.end(), text.begin(), text.end());
    message.push_back(0);
  };
  append(start.working_directory);
  for (const std::string& argument : start.arguments) {
    append(argument);
  }
  return message;
}

std::variant<ForwardedStart, ForwardedStartRejection> DecodeForwardedStart(std::span<const uint8_t> message) {
  if (message.size() > kMaxForwardedStartBytes) {
    return ForwardedStartRejection::kTooLarge;
  }
  if (message.empty()) {
    return ForwardedStartRejection::kEmpty;
  }
  // With a final zero ensured, each search below stops at a zero byte, so text_end + 1 is at most
  // message.end().
  if (message.back() != 0) {
    return ForwardedStartRejection::kUnterminated;
  }
  // One text per zero byte; the first is the working directory.
  if (static_cast<size_t>(std::count(message.begin(), message.end(), uint8_t{0})) - 1 > kMaxForwardedArguments) {
    // The subtraction above cannot wrap, as the last byte is known to be zero; 16385 zeros, so
    // 16384 arguments, still pass.
    return ForwardedStartRejection::kTooManyArguments;
  }
  std::vector<std::string> texts;
  auto text_start = message.begin();
  while (text_start != message.end()) {
    const auto text_end = std::find(text_start, message.end(), uint8_t{0});
    if (!utf8::is_valid(text_start, text_end)) {
      return ForwardedStartRejection::kNotUtf8;
    }
    texts.emplace_back(text_start, text_end);
    text_start = text_end + 1;
  }
  ForwardedStart start;
  // The loop ran at least once, so front() exists; a message of one zero byte gives an empty
  // directory and no arguments.
  start.working_directory = std::move(texts.front());
  start.arguments.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
  return start;
}
