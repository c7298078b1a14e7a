#ifndef TEST_SUPPORT_SCOPED_VARIABLE_H_
#define TEST_SUPPORT_SCOPED_VARIABLE_H_

#include <string>

// Sets an environment variable for as long as the object lives and removes it afterwards. Set in the
// C runtime's copy of the environment, where code in this process looks with getenv, and in the
// process's own, which GetEnvironmentVariableW reads and the programs the test starts inherit. An
// empty value removes the variable, as the C runtime knows no empty variables.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value);
  ~ScopedVariable();

  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

#endif  // TEST_SUPPORT_SCOPED_VARIABLE_H_
