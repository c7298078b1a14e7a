/*
 * Ties a temporary file's lifetime to an environment variable and reads the file afresh at each
 * call.
 */
#include "file_in_environment.h"

#include <test_support/temporary_file.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

// The variable takes its value from path_, so path_ must stay declared before variable_.
FileInEnvironment::FileInEnvironment(const wchar_t* variable)
    : path_(NewTemporaryFile(L"drv")), variable_(variable, path_) {}

FileInEnvironment::~FileInEnvironment() { DeleteFileW(path_.c_str()); }

std::string FileInEnvironment::Text() const {
  std::ifstream file(path_.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileInEnvironment::Lines() const {
  std::vector<std::string> lines;
  std::istringstream text(Text());
  // A final line without a line end still counts.
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  return lines;
}
