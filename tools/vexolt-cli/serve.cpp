#include "serve.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "exit_status.h"
#include "hex.h"

namespace {

constexpr char kProgramName[] = "vexolt-cli";

// What one request may claim, checked before anything is allocated for it: more than a command line
// holds on any platform (Windows takes 32,767 characters in all).
constexpr std::size_t kMaxArguments = 1024;
constexpr std::size_t kMaxArgumentBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxRequestBytes = std::size_t{4} << 20;
// "1024" and a little room for leading zeros.
constexpr std::size_t kMaxCountDigits = 8;

enum class LineEnd { kNewline, kEndOfInput, kTooLong };

// Reads up to |limit| bytes and the "\n" after them into |line| (without the "\n").
LineEnd ReadLine(std::streambuf& input, std::size_t limit, std::string& line) {
  line.clear();
  for (;;) {
    const std::char_traits<char>::int_type character = input.sbumpc();
    if (std::char_traits<char>::eq_int_type(character, std::char_traits<char>::eof())) {
      return LineEnd::kEndOfInput;
    }
    if (std::char_traits<char>::to_char_type(character) == '\n') {
      return LineEnd::kNewline;
    }
    if (line.size() == limit) {
      return LineEnd::kTooLong;
    }
    line.push_back(std::char_traits<char>::to_char_type(character));
  }
}

std::optional<std::size_t> ParseCount(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::size_t count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    count = count * 10 + static_cast<std::size_t>(digit - '0');
  }
  return count;
}

enum class RequestRead { kRequest, kEndOfInput, kMalformed };

// Reads the next request's arguments; on a malformed one, says why in |problem|.
RequestRead ReadRequest(std::streambuf& input, std::vector<std::string>& arguments, std::string& problem) {
  std::string line;
  const LineEnd count_end = ReadLine(input, kMaxCountDigits, line);
  if (count_end == LineEnd::kEndOfInput && line.empty()) {
    return RequestRead::kEndOfInput;
  }
  const std::optional<std::size_t> count = ParseCount(line);
  if (count_end != LineEnd::kNewline || !count || *count > kMaxArguments) {
    problem = "a request starts with a line holding its count of arguments, at most " + std::to_string(kMaxArguments);
    return RequestRead::kMalformed;
  }
  arguments.assign(1, kProgramName);
  std::size_t request_bytes = 0;
  for (std::size_t index = 0; index < *count; ++index) {
    const LineEnd end = ReadLine(input, 2 * kMaxArgumentBytes, line);
    if (end == LineEnd::kEndOfInput) {
      problem = "the input ends inside a request";
      return RequestRead::kMalformed;
    }
    if (end == LineEnd::kTooLong) {
      problem = "an argument is longer than " + std::to_string(kMaxArgumentBytes) + " bytes";
      return RequestRead::kMalformed;
    }
    request_bytes += line.size() / 2;
    if (request_bytes > kMaxRequestBytes) {
      problem = "a request's arguments hold more than " + std::to_string(kMaxRequestBytes) + " bytes";
      return RequestRead::kMalformed;
    }
    const std::optional<std::vector<uint8_t>> bytes = ParseHex(line);
    if (!bytes) {
      problem = "an argument's line is not pairs of hexadecimal digits";
      return RequestRead::kMalformed;
    }
    arguments.emplace_back(bytes->begin(), bytes->end());
  }
  return RequestRead::kRequest;
}

// Points |stream| at another buffer for its lifetime; afterwards the stream has its own buffer, state
// and formatting back, whatever the request did to them.
class Redirect {
 public:
  Redirect(std::ostream& stream, std::streambuf* buffer) : stream_(stream), format_(nullptr) {
    format_.copyfmt(stream);
    saved_ = stream.rdbuf(buffer);
  }
  ~Redirect() {
    stream_.rdbuf(saved_);
    stream_.copyfmt(format_);
    stream_.clear();
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  std::ostream& stream_;
  std::ios format_;
  std::streambuf* saved_ = nullptr;
};

struct Answer {
  int status = 0;
  std::string output;
  std::string errors;
};

Answer RunCaptured(RunFunction run, const std::vector<std::string>& arguments) {
  std::ostringstream output;
  std::ostringstream errors;
  Answer answer;
  {
    const Redirect to_output(std::cout, output.rdbuf());
    const Redirect to_errors(std::cerr, errors.rdbuf());
    answer.status = run(arguments, true);
  }
  answer.output = AsStandardStreamBytes(output.str());
  answer.errors = AsStandardStreamBytes(errors.str());
  return answer;
}

}  // namespace

int Serve(RunFunction run) {
  UseBinaryStandardStreams();
  std::streambuf& input = *std::cin.rdbuf();
  std::vector<std::string> arguments;
  std::string problem;
  for (;;) {
    switch (ReadRequest(input, arguments, problem)) {
      case RequestRead::kEndOfInput:
        return kExitResult;
      case RequestRead::kMalformed:
        std::cerr << kProgramName << " --serve: " << problem << std::endl;
        return kExitUsageOrFile;
      case RequestRead::kRequest:
        break;
    }
    const Answer answer = RunCaptured(run, arguments);
    std::cout << answer.status << ' ' << answer.output.size() << ' ' << answer.errors.size() << '\n';
    std::cout.write(answer.output.data(), static_cast<std::streamsize>(answer.output.size()));
    std::cout.write(answer.errors.data(), static_cast<std::streamsize>(answer.errors.size()));
    std::cout.flush();
    if (!std::cout) {
      // Whoever sent the requests no longer reads the replies.
      return kExitUsageOrFile;
    }
  }
}
