#include "console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>

namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* block) const { LocalFree(block); }
};

// Strict: text that is not valid UTF-16 gives the empty string.
std::string Utf8FromWide(const wchar_t* text, int length) {
  if (length == 0) {
    return std::string();
  }
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::string();
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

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
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    arguments.push_back(Utf8FromWide(wide.get()[index], static_cast<int>(wcslen(wide.get()[index]))));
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
  return Utf8FromWide(line.data(), static_cast<int>(line.size()));
}

std::string ReadStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}
