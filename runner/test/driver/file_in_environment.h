#ifndef RUNNER_TEST_DRIVER_FILE_IN_ENVIRONMENT_H_
#define RUNNER_TEST_DRIVER_FILE_IN_ENVIRONMENT_H_

#include <string>
#include <vector>

// A fresh, empty temporary file whose path the environment variable |variable| holds for the programs
// started while the object exists; the variable and the file go with it. This is how a test tells a
// program where to write what the test wants to see.
class FileInEnvironment {
 public:
  explicit FileInEnvironment(const wchar_t* variable);
  ~FileInEnvironment();

  FileInEnvironment(const FileInEnvironment&) = delete;
  FileInEnvironment& operator=(const FileInEnvironment&) = delete;

  const std::wstring& Path() const { return path; }
  std::string Text() const;
  std::vector<std::string> Lines() const;

 private:
  const wchar_t* variable;
  std::wstring path;
};

// Sets an environment variable of this process, which the programs it starts inherit, and removes it
// when the object goes.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value);
  ~ScopedVariable();

  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name;
};

#endif  // RUNNER_TEST_DRIVER_FILE_IN_ENVIRONMENT_H_
