#include "test_support/scoped_variable.h"

#include <windows.h>

#include <cstdlib>

namespace {

void SetVariable(const wchar_t* name, const std::wstring& value) {
  _wputenv_s(name, value.c_str());
  // The C runtime passes the change on to the process's environment too, but that is its own detail.
  SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

}  // namespace

ScopedVariable::ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
  SetVariable(name_, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(name_, L""); }
