#include "serve.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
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

// Reads one line of hexadecimal digits, bounded as an argument is, into |bytes|; on a malformed one,
// says why in |problem|, naming the line |what|.
bool ReadHexLine(std::streambuf& input, const char* what, std::string& line, std::string& bytes,
                 std::string& problem) {
  const LineEnd end = ReadLine(input, 2 * kMaxArgumentBytes, line);
  if (end == LineEnd::kEndOfInput) {
    problem = "the input ends inside a request";
    return false;
  }
  if (end == LineEnd::kTooLong) {
    problem = std::string(what) + " is longer than " + std::to_string(kMaxArgumentBytes) + " bytes";
    return false;
  }
  const std::optional<std::vector<uint8_t>> parsed = ParseHex(line);
  if (!parsed) {
    problem = std::string(what) + "'s line is not pairs of hexadecimal digits";
    return false;
  }
  bytes.assign(parsed->begin(), parsed->end());
  return true;
}

// Reads the next request's working folder (empty: the server's own) and arguments; on a malformed one,
// says why in |problem|.
RequestRead ReadRequest(std::streambuf& input, std::string& folder, std::vector<std::string>& arguments,
                        std::string& problem) {
  std::string line;
  if (input.sgetc() == std::char_traits<char>::eof()) {
    return RequestRead::kEndOfInput;
  }
  if (!ReadHexLine(input, "the working folder", line, folder, problem)) {
    return RequestRead::kMalformed;
  }
  const LineEnd count_end = ReadLine(input, kMaxCountDigits, line);
  const std::optional<std::size_t> count = ParseCount(line);
  if (count_end == LineEnd::kEndOfInput && line.empty()) {
    problem = "the input ends inside a request";
    return RequestRead::kMalformed;
  }
  if (count_end != LineEnd::kNewline || !count || *count > kMaxArguments) {
    problem = "a request's working folder is followed by a line holding its count of arguments, at most " +
              std::to_string(kMaxArguments);
    return RequestRead::kMalformed;
  }
  arguments.assign(1, kProgramName);
  std::size_t request_bytes = folder.size();
  std::string argument;
  for (std::size_t index = 0; index < *count; ++index) {
    if (!ReadHexLine(input, "an argument", line, argument, problem)) {
      return RequestRead::kMalformed;
    }
    request_bytes += argument.size();
    if (request_bytes > kMaxRequestBytes) {
      problem = "a request's arguments hold more than " + std::to_string(kMaxRequestBytes) + " bytes";
      return RequestRead::kMalformed;
    }
    arguments.push_back(std::move(argument));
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

// Runs |arguments| in |folder| (empty: the server's own, |own|), as a separate run started there would.
// A folder the server cannot enter is a usage problem of that request alone.
Answer RunIn(RunFunction run, const std::string& folder, const std::filesystem::path& own,
             const std::vector<std::string>& arguments) {
  if (folder.empty()) {
    return RunCaptured(run, arguments);
  }
  std::error_code error;
  const std::optional<std::filesystem::path> path = PathFromUtf8(folder);
  if (path) {
    std::filesystem::current_path(*path, error);
  }
  if (!path || error) {
    Answer refused;
    refused.status = kExitUsageOrFile;
    refused.errors = AsStandardStreamBytes(std::string(kProgramName) + " --serve: cannot run in the working folder " +
                                           folder + (path ? ": " + error.message() : ": it is not UTF-8") + "\n");
    return refused;
  }
  Answer answer = RunCaptured(run, arguments);
  // Serve checks that it is back before it reads the next request.
  std::filesystem::current_path(own, error);
  return answer;
}

}  // namespace

int Serve(RunFunction run) {
  UseBinaryStandardStreams();
  std::streambuf& input = *std::cin.rdbuf();
  std::error_code error;
  // Each request runs where it says and the server returns here after it; a server that cannot say
  // where it is could not return.
  const std::filesystem::path own = std::filesystem::current_path(error);
  if (error) {
    std::cerr << kProgramName << " --serve: its working folder is not known: " << error.message() << std::endl;
    return kExitUsageOrFile;
  }
  std::string folder;
  std::vector<std::string> arguments;
  std::string problem;
  for (;;) {
    switch (ReadRequest(input, folder, arguments, problem)) {
      case RequestRead::kEndOfInput:
        return kExitResult;
      case RequestRead::kMalformed:
        std::cerr << kProgramName << " --serve: " << problem << std::endl;
        return kExitUsageOrFile;
      case RequestRead::kRequest:
        break;
    }
    const Answer answer = RunIn(run, folder, own, arguments);
    std::cout << answer.status << ' ' << answer.output.size() << ' ' << answer.errors.size() << '\n';
    std::cout.write(answer.output.data(), static_cast<std::streamsize>(answer.output.size()));
    std::cout.write(answer.errors.data(), static_cast<std::streamsize>(answer.errors.size()));
    std::cout.flush();
    if (!std::cout) {
      // Whoever sent the requests no longer reads the replies.
      return kExitUsageOrFile;
    }
    if (std::filesystem::current_path(error) != own || error) {
      // A request it could not bring back from its folder: the next would run in the wrong place.
      std::cerr << kProgramName << " --serve: it could not return to its own working folder" << std::endl;
      return kExitUsageOrFile;
    }
  }
}
