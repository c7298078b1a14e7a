#include "console.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <iterator>

namespace {

// Turns the terminal's echo off for its lifetime, restoring the previous settings afterwards.
class EchoOff {
 public:
  EchoOff() : restore_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (restore_) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  ~EchoOff() {
    if (restore_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool restore_;
};

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

std::string ReadHiddenLine(const std::string& prompt) {
  std::string line;
  {
    // Off before the prompt appears, so that nothing typed after it is shown.
    const EchoOff echo_off;
    std::cerr << prompt << std::flush;
    std::getline(std::cin, line);
  }
  // The user's Enter was not echoed either.
  std::cerr << std::endl;
  return line;
}

std::string ReadStandardInput() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void UseBinaryStandardStreams() {}

std::string AsStandardStreamBytes(const std::string& text) {
  return text;
}

// The file system takes the bytes as they are.
std::optional<std::filesystem::path> PathFromUtf8(const std::string& text) {
  return std::filesystem::path(text);
}
