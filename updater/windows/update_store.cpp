#include "update_store.h"

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <windows.h>

#include <torquenix/shared_names.h>
#include <torquenix/version.h>

#include <cstring>
#include <string>

#include "core/sequence_floor.h"
#include "core/setup_outcome.h"
#include "registry_values.h"
#include "support_events.h"

namespace torquenix::update {

namespace {

constexpr wchar_t kFailedAttemptsSubkey[] = L"FailedAttempts";
// A build is "65535.65535.65535.65535" at most.
constexpr std::size_t kMaxBuildChars = 23;

constexpr wchar_t kSetupProcessValue[] = L"SetupProcess";

UniqueRegistryKey OpenStore(const std::wstring& subkey, bool create) {
  std::wstring path = L"Software\\" L"" TORQUENIX_PRODUCT_NAME L"\\" + std::wstring(kUpdateStoreKeyName);
  if (!subkey.empty()) {
    path += L"\\" + subkey;
  }
  HKEY key = nullptr;
  const LSTATUS status =
      create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                               &key, nullptr)
             : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  return UniqueRegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

bool WriteQword(const wchar_t* name, std::uint64_t value) {
  const UniqueRegistryKey key = OpenStore(L"", true);
  return key && RegSetValueExW(key.get(), name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                    ERROR_SUCCESS;
}

std::optional<std::uint64_t> ReadQword(const wchar_t* name) {
  const UniqueRegistryKey key = OpenStore(L"", false);
  if (!key) {
    return std::nullopt;
  }
  const auto value = ReadQwordValue(key.get(), name);
  if (const auto* number = std::get_if<std::uint64_t>(&value)) {
    return *number;
  }
  return std::nullopt;
}

std::wstring Wide(const std::string& text) { return Utf16FromUtf8(text).value_or(L""); }

}  // namespace

std::uint64_t UpdateStore::HighestSequence() const {
  const UniqueRegistryKey key = OpenStore(L"", false);
  if (!key) {
    return HeldSequence(std::nullopt);
  }
  const auto value = ReadQwordValue(key.get(), L"HighestSequence");
  if (const auto* problem = std::get_if<ValueProblem>(&value); problem && *problem != ValueProblem::kMissing) {
    LogNote("update store: HighestSequence ignored (" + ValueProblemText(*problem, REG_QWORD) +
            "): feeds are held to this build's lowest sequence, " + std::to_string(MinimumFeedSequence()));
  }
  const auto* number = std::get_if<std::uint64_t>(&value);
  return HeldSequence(number ? std::optional(*number) : std::nullopt);
}

bool UpdateStore::SetHighestSequence(std::uint64_t sequence) {
  if (WriteQword(L"HighestSequence", sequence)) {
    return true;
  }
  LogNote("update store: HighestSequence " + std::to_string(sequence) + " could not be written");
  return false;
}

std::optional<std::int64_t> UpdateStore::LastCheck() const {
  const std::optional<std::uint64_t> value = ReadQword(L"LastCheck");
  // A larger number would turn negative in the cast: 0xFFFFFFFFFFFFFFFF would become -1. It counts
  // as no check at all.
  if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
}

bool UpdateStore::SetLastCheck(std::int64_t unix_seconds) {
  return WriteQword(L"LastCheck", static_cast<std::uint64_t>(unix_seconds));
}

std::optional<std::string> UpdateStore::SetupStarted() const {
  const UniqueRegistryKey key = OpenStore(L"", false);
  if (!key) {
    return std::nullopt;
  }
  const auto value = ReadStringValue(key.get(), L"SetupStarted", kMaxBuildChars);
  if (const auto* text = std::get_if<std::wstring>(&value)) {
    return Utf8FromUtf16(*text);
  }
  return std::nullopt;
}

bool UpdateStore::SetSetupStarted(const std::string& build) {
  const UniqueRegistryKey key = OpenStore(L"", true);
  if (key) {
    RegDeleteValueW(key.get(), kSetupOutcomeValueName);
    RegDeleteValueW(key.get(), kSetupProcessValue);
  }
  const std::wstring text = Wide(build);
  return key && RegSetValueExW(key.get(), L"SetupStarted", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void UpdateStore::ClearSetupStarted() {
  if (const UniqueRegistryKey key = OpenStore(L"", true)) {
    RegDeleteValueW(key.get(), L"SetupStarted");
    RegDeleteValueW(key.get(), kSetupProcessValue);
    RegDeleteValueW(key.get(), kSetupOutcomeValueName);
  }
}

std::optional<SetupProcess> UpdateStore::StartedSetupProcess() const {
  const UniqueRegistryKey key = OpenStore(L"", false);
  if (!key) {
    return std::nullopt;
  }
  std::uint8_t bytes[12] = {};
  DWORD type = 0;
  DWORD size = sizeof(bytes);
  if (RegQueryValueExW(key.get(), kSetupProcessValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size != sizeof(bytes)) {
    return std::nullopt;
  }
  SetupProcess process;
  std::memcpy(&process.id, bytes, sizeof(process.id));
  std::memcpy(&process.created, bytes + sizeof(process.id), sizeof(process.created));
  return process;
}

bool UpdateStore::SetStartedSetupProcess(const SetupProcess& process) {
  const UniqueRegistryKey key = OpenStore(L"", true);
  std::uint8_t bytes[12] = {};
  std::memcpy(bytes, &process.id, sizeof(process.id));
  std::memcpy(bytes + sizeof(process.id), &process.created, sizeof(process.created));
  return key && RegSetValueExW(key.get(), kSetupProcessValue, 0, REG_BINARY, bytes, sizeof(bytes)) == ERROR_SUCCESS;
}

std::optional<std::string> UpdateStore::RecordedSetupOutcome() const {
  const UniqueRegistryKey key = OpenStore(L"", false);
  if (!key) {
    return std::nullopt;
  }
  const auto value = ReadStringValue(key.get(), kSetupOutcomeValueName, kMaxSetupOutcomeChars);
  if (const auto* text = std::get_if<std::wstring>(&value)) {
    return Utf8FromUtf16(*text);
  }
  return std::nullopt;
}

int UpdateStore::FailedAttempts(const std::string& build) const {
  const UniqueRegistryKey key = OpenStore(kFailedAttemptsSubkey, false);
  if (!key) {
    return 0;
  }
  const auto value = ReadDwordValue(key.get(), Wide(build).c_str());
  if (const auto* count = std::get_if<DWORD>(&value)) {
    // Bounded before the cast, as 0xFFFFFFFF would become -1; a caller can also add 1 without
    // overflow.
    return *count > 1000 ? 1000 : static_cast<int>(*count);
  }
  return 0;
}

bool UpdateStore::SetFailedAttempts(const std::string& build, int attempts) {
  const UniqueRegistryKey key = OpenStore(kFailedAttemptsSubkey, true);
  const DWORD value = static_cast<DWORD>(attempts);
  // The build is the value's name, so each build has a count of its own.
  return key && RegSetValueExW(key.get(), Wide(build).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof(value)) == ERROR_SUCCESS;
}

}  // namespace torquenix::update
