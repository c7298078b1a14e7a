#ifndef RUNNER_TEST_DRIVER_SUPPORT_FILES_H_
#define RUNNER_TEST_DRIVER_SUPPORT_FILES_H_

#include <test_support/scoped_variable.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

// A new, empty folder that stands in for %LOCALAPPDATA% of the programs started while the object
// lives, so that each test sees only the log and the dumps of its own programs. Removed at the end.
class SupportFiles {
 public:
  SupportFiles();
  ~SupportFiles();

  SupportFiles(const SupportFiles&) = delete;
  SupportFiles& operator=(const SupportFiles&) = delete;

  // %LOCALAPPDATA%\TORQUENIX\logs and \crashes.
  std::filesystem::path LogFolder() const;
  std::filesystem::path CrashFolder() const;

  // The bytes of logs\TORQUENIX.log, empty when there is none.
  std::string LogText() const;
  // The log's lines, without their line ends.
  std::vector<std::string> LogLines() const;
  // The files of crashes\, sorted by name.
  std::vector<std::filesystem::path> Dumps() const;

 private:
  std::filesystem::path folder_;
  ScopedVariable variable_;
};

// The text of a file, empty when it cannot be read.
std::string FileText(const std::filesystem::path& file);

// Whether |text| is valid UTF-8 throughout.
bool IsUtf8(const std::string& text);

#endif  // RUNNER_TEST_DRIVER_SUPPORT_FILES_H_
