#ifndef RUNNER_TEST_SUPPORT_FILE_IN_ENVIRONMENT_H_
#define RUNNER_TEST_SUPPORT_FILE_IN_ENVIRONMENT_H_

#include <test_support/scoped_variable.h>

#include <string>
#include <vector>

// A fresh, empty temporary file whose path the environment variable |variable| holds, for this process
// and the programs started while the object exists; the variable and the file go with it. This is how
// a test tells a program where to write what the test wants to see.
class FileInEnvironment {
 public:
  explicit FileInEnvironment(const wchar_t* variable);
  ~FileInEnvironment();

  FileInEnvironment(const FileInEnvironment&) = delete;
  FileInEnvironment& operator=(const FileInEnvironment&) = delete;

  const std::wstring& Path() const { return path_; }
  std::string Text() const;
  std::vector<std::string> Lines() const;

 private:
  std::wstring path_;
  ScopedVariable variable_;
};

#endif  // RUNNER_TEST_SUPPORT_FILE_IN_ENVIRONMENT_H_
