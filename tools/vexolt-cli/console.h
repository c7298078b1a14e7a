#ifndef VEXOLT_CLI_CONSOLE_H_
#define VEXOLT_CLI_CONSOLE_H_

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

#endif  // VEXOLT_CLI_CONSOLE_H_
