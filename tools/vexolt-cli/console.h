#ifndef VEXOLT_CLI_CONSOLE_H_
#define VEXOLT_CLI_CONSOLE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What differs between platforms at the edge of the program: the command line, and standard input
// as a terminal or as a byte stream. console_posix.cpp and console_windows.cpp implement it.

// The program's arguments, the program name included, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

bool StandardInputIsTerminal();

// Writes |prompt| to standard error and reads one line typed on the terminal without showing it.
// The line end is not part of the result.
std::string ReadHiddenLine(const std::string& prompt);

// Everything on standard input, byte for byte.
std::string ReadStandardInput();

// Standard input and output carry bytes as they are (--serve's requests and replies): on Windows the
// C runtime's text mode would otherwise turn "\r\n" into "\n" on input and "\n" into "\r\n" on output.
void UseBinaryStandardStreams();

// The bytes that writing |text| to standard output or error in text mode puts there: on Windows each
// "\n" becomes "\r\n". What --serve sends back for a request is what a separate run would have written.
std::string AsStandardStreamBytes(const std::string& text);

// A path named in UTF-8 (a --serve request's working folder) as the file system names it: on Windows
// converted to UTF-16, never through the narrow code page, and none when |text| is not valid UTF-8.
std::optional<std::filesystem::path> PathFromUtf8(const std::string& text);

#endif  // VEXOLT_CLI_CONSOLE_H_
