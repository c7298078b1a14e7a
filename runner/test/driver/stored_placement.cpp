/*
 * Creates, fills, checks and deletes one registry key of the current user. Constructor and
 * destructor both delete it, so a test begins without the key and its values go when the object
 * does.
 */
#include "stored_placement.h"

#include <base_win/win32_owners.h>

namespace {

constexpr wchar_t kPlacementKey[] = L"Software\\TORQUENIX\\Window";

}  // namespace

StoredPlacement::StoredPlacement() { Remove(); }

StoredPlacement::~StoredPlacement() { Remove(); }

// The key is opened if it exists, so further calls add values or replace the one of the same name.
bool StoredPlacement::Write(const wchar_t* name, DWORD type, const std::vector<uint8_t>& data) const {
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const UniqueRegistryKey key(created);
  return RegSetValueExW(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

// REG_DWORD data is stored lowest byte first: 900 (0x384) becomes 84 03 00 00.
bool StoredPlacement::WriteDword(const wchar_t* name, uint32_t value) const {
  return Write(name, REG_DWORD,
               {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                static_cast<uint8_t>(value >> 24)});
}

bool StoredPlacement::Exists() const {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

// An absent key just makes the call fail, and the result is dropped.
void StoredPlacement::Remove() { RegDeleteKeyW(HKEY_CURRENT_USER, kPlacementKey); }
