/*
 * Passes a temporary file's path to child processes through this process's environment, which they
 * inherit when started. The object must therefore exist before the child starts and until the file
 * has been read.
 */
#include "file_in_environment.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

FileInEnvironment::FileInEnvironment(const wchar_t* variable) : variable(variable) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t file[MAX_PATH];
  // With 0 as the number, the system picks an unused name and creates the file, empty.
  GetTempFileNameW(folder, L"drv", 0, file);
  path = file;
  SetEnvironmentVariableW(variable, path.c_str());
}

FileInEnvironment::~FileInEnvironment() {
  SetEnvironmentVariableW(variable, nullptr);
  DeleteFileW(path.c_str());
}

std::string FileInEnvironment::Text() const {
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileInEnvironment::Lines() const {
  std::vector<std::string> lines;
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  std::istringstream text(Text());
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  return lines;
}

ScopedVariable::ScopedVariable(const wchar_t* name, const std::wstring& value) : name(name) {
  SetEnvironmentVariableW(name, value.c_str());
}

// Unsets the variable, whatever it held before the constructor.
ScopedVariable::~ScopedVariable() { SetEnvironmentVariableW(name, nullptr); }
