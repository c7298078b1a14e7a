/*
 * Reads registry values in two queries: the first asks for type and size alone, the second fetches
 * the data into storage whose size was fixed by the first answer. Another process may change the
 * value between the two, so the second query's status and type are checked again. Each reader
 * returns a variant holding the value or a ValueProblem, and ValueProblemText turns that problem
 * into log text.
 */
#include "registry_values.h"

#include <vector>

namespace torquenix::update {

namespace {

// The value's type and size in bytes, without its data.
std::variant<std::pair<DWORD, DWORD>, ValueProblem> TypeAndSize(HKEY key, const wchar_t* name) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    return ValueProblem::kMissing;
  }
  if (status != ERROR_SUCCESS) {
    return ValueProblem::kUnreadable;
  }
  return std::pair{type, size};
}

// Number and kType have to fit each other: REG_DWORD goes with a 4-byte type, REG_QWORD with an
// 8-byte one.
template <typename Number, DWORD kType>
std::variant<Number, ValueProblem> ReadNumber(HKEY key, const wchar_t* name) {
  const auto shape = TypeAndSize(key, name);
  if (const auto* problem = std::get_if<ValueProblem>(&shape)) {
    return *problem;
  }
  const auto [type, size] = std::get<std::pair<DWORD, DWORD>>(shape);
  // The registry stores any byte count under any type, so the size must match exactly: a REG_DWORD
  // of 2 bytes counts as kWrongType.
  if (type != kType || size != sizeof(Number)) {
    return ValueProblem::kWrongType;
  }
  Number value = 0;
  DWORD read_size = sizeof(value);
  DWORD read_type = REG_NONE;
  // A value replaced or deleted since the first query ends here as kUnreadable, not as kWrongType
  // or kMissing.
  if (RegQueryValueExW(key, name, nullptr, &read_type, reinterpret_cast<BYTE*>(&value), &read_size) != ERROR_SUCCESS ||
      read_type != kType || read_size != sizeof(value)) {
    return ValueProblem::kUnreadable;
  }
  return value;
}

}  // namespace

// |expected_type| matters only for kWrongType and |max_chars| only for kTooLarge. A type other
// than REG_SZ and REG_DWORD is named as REG_QWORD.
std::string ValueProblemText(ValueProblem problem, DWORD expected_type, std::size_t max_chars) {
  switch (problem) {
    case ValueProblem::kMissing:
      return "missing";
    case ValueProblem::kWrongType:
      return expected_type == REG_SZ ? "not a REG_SZ" : expected_type == REG_DWORD ? "not a REG_DWORD" : "not a REG_QWORD";
    case ValueProblem::kTooLarge:
      return "over " + std::to_string(max_chars) + " characters";
    case ValueProblem::kUnreadable:
      return "unreadable";
  }
  return "unreadable";
}

std::variant<std::wstring, ValueProblem> ReadStringValue(HKEY key, const wchar_t* name, std::size_t max_chars) {
  const auto shape = TypeAndSize(key, name);
  if (const auto* problem = std::get_if<ValueProblem>(&shape)) {
    return *problem;
  }
  const auto [type, size] = std::get<std::pair<DWORD, DWORD>>(shape);
  if (type != REG_SZ) {
    return ValueProblem::kWrongType;
  }
  // The bound is checked on the size the registry states, before anything is read.
  if (size > (max_chars + 1) * sizeof(wchar_t)) {
    return ValueProblem::kTooLarge;
  }
  // The size may be odd. Five bytes give 5 / 2 + 1 = 3 elements, which is 6 bytes, so the query
  // never writes past the buffer.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD read_size = size;
  DWORD read_type = REG_NONE;
  // ERROR_MORE_DATA: the value grew since its size was asked; it is read at the next check.
  if (RegQueryValueExW(key, name, nullptr, &read_type, reinterpret_cast<BYTE*>(text.data()), &read_size) !=
          ERROR_SUCCESS ||
      read_type != REG_SZ) {
    return ValueProblem::kUnreadable;
  }
  // The division drops an odd last byte.
  std::wstring value(text.data(), read_size / sizeof(wchar_t));
  // The registry does not promise a terminating NUL, nor that there is only one.
  while (!value.empty() && value.back() == L'\0') {
    value.pop_back();
  }
  if (value.find(L'\0') != std::wstring::npos) {
    return ValueProblem::kUnreadable;
  }
  // Counted again because the first bound leaves room for a NUL that may be missing: with
  // |max_chars| 4, ten bytes without a NUL pass it but hold 5 characters.
  if (value.size() > max_chars) {
    return ValueProblem::kTooLarge;
  }
  return value;
}

std::variant<DWORD, ValueProblem> ReadDwordValue(HKEY key, const wchar_t* name) {
  return ReadNumber<DWORD, REG_DWORD>(key, name);
}

std::variant<std::uint64_t, ValueProblem> ReadQwordValue(HKEY key, const wchar_t* name) {
  return ReadNumber<std::uint64_t, REG_QWORD>(key, name);
}

}  // namespace torquenix::update
