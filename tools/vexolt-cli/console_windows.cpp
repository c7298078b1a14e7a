#include "console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <utility>

namespace {

// Turns the console's echo off for its lifetime, restoring the previous mode afterwards.
class EchoOff {
 public:
  explicit EchoOff(HANDLE input) : input_(input), restore_(GetConsoleMode(input, &saved_) != 0) {
    if (restore_) {
      SetConsoleMode(input_, (saved_ | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
  }
  ~EchoOff() {
    if (restore_) SetConsoleMode(input_, saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool restore_;
};

}  // namespace

// The narrow argv is in the ANSI code page; the wide command line has every character.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  const UniqueLocalMemory<LPWSTR> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    // Strict: an argument that is not valid UTF-16 is an empty string.
    arguments.push_back(Utf8FromUtf16(wide.get()[index]).value_or(std::string()));
  }
  return arguments;
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Read as UTF-16 from the console, so that the password's characters do not depend on the code page.
std::string ReadHiddenLine(const std::string& prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring line;
  {
    // Off before the prompt appears, so that nothing typed after it is shown.
    const EchoOff echo_off(input);
    std::cerr << prompt << std::flush;
    wchar_t character = 0;
    DWORD read = 0;
    while (ReadConsoleW(input, &character, 1, &read, nullptr) && read == 1 && character != L'\n') {
      line.push_back(character);
    }
  }
  if (!line.empty() && line.back() == L'\r') {
    line.pop_back();
  }
  std::cerr << std::endl;
  return Utf8FromUtf16(line).value_or(std::string());
}

std::string ReadStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

std::string AsStandardStreamBytes(const std::string& text) {
  std::string written;
  written.reserve(text.size());
  for (const char character : text) {
    if (character == '\n') {
      written.push_back('\r');
    }
    written.push_back(character);
  }
  return written;
}

std::optional<std::filesystem::path> PathFromUtf8(const std::string& text) {
  std::optional<std::wstring> wide = Utf16FromUtf8(text);
  if (!wide) {
    return std::nullopt;
  }
  return std::filesystem::path(std::move(*wide));
}
