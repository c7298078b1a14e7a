#ifndef UPDATER_WINDOWS_REGISTRY_VALUES_H_
#define UPDATER_WINDOWS_REGISTRY_VALUES_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace torquenix::update {

// One registry value read as hostile input: its type and size are looked at before its data is read,
// and a value of another type or over its bound is reported, not used.
enum class ValueProblem {
  kMissing,
  kWrongType,
  kTooLarge,
  kUnreadable,
};

// "not a REG_SZ", "over 2048 characters", ... for the log.
std::string ValueProblemText(ValueProblem problem, DWORD expected_type, std::size_t max_chars = 0);

// A REG_SZ of at most |max_chars| characters (its terminating NUL not counted, a missing one tolerated).
std::variant<std::wstring, ValueProblem> ReadStringValue(HKEY key, const wchar_t* name, std::size_t max_chars);
std::variant<DWORD, ValueProblem> ReadDwordValue(HKEY key, const wchar_t* name);
std::variant<std::uint64_t, ValueProblem> ReadQwordValue(HKEY key, const wchar_t* name);

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_REGISTRY_VALUES_H_
