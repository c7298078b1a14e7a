/*
 * Keeps the window placement in the user's registry, one DWORD per field. A single table pairs
 * each value name with a member of StoredPlacementValues, and reading and writing both walk it, so
 * the two directions agree on the names. Reading is all or nothing: the first value that fails
 * ends it, and only a full set reaches SavedPlacementFromValues.
 */
#include "placement_store.h"

#include <windows.h>

#include <base_win/win32_owners.h>
#include <torquenix/version.h>

#include <array>
#include <cstdint>
#include <string>

#include "diagnostic_note.h"

namespace {

struct Field {
  const wchar_t* name;
  // A pointer to member, so values.*field.value picks the member at run time: the row Left reaches
  // values.left.
  uint32_t StoredPlacementValues::*value;
};

constexpr std::array<Field, 6> kFields = {{
    {L"Left", &StoredPlacementValues::left},
    {L"Top", &StoredPlacementValues::top},
    {L"Width", &StoredPlacementValues::width},
    {L"Height", &StoredPlacementValues::height},
    {L"Maximized", &StoredPlacementValues::maximized},
    {L"Dpi", &StoredPlacementValues::dpi},
}};

// Exactly a REG_DWORD of four bytes; anything else, larger data included, is none.
std::optional<uint32_t> DwordValue(HKEY key, const wchar_t* name) {
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  // The size passed in is the buffer's four bytes, so larger data makes the query itself fail;
  // shorter data is copied and then caught by the size check.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::wstring PlacementKeyPath() { return L"Software\\" TORQUENIX_PRODUCT_NAME L"\\Window"; }

std::optional<SavedPlacement> ReadStoredPlacement() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, PlacementKeyPath().c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Owns the key from here on, so the early return in the loop closes it too.
  const UniqueRegistryKey key(opened);
  StoredPlacementValues values;
  for (const Field& field : kFields) {
    const std::optional<uint32_t> value = DwordValue(key.get(), field.name);
    if (!value) {
      return std::nullopt;
    }
    values.*field.value = *value;
  }
  return SavedPlacementFromValues(values);
}

bool StorePlacement(const SavedPlacement& placement) {
  HKEY created = nullptr;
  // Creates the key or opens the one that exists, so the first store needs no setup.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, PlacementKeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, &created, nullptr);
  if (status != ERROR_SUCCESS) {
    NoteDiagnostic("the window placement cannot be stored: the key cannot be opened (error " +
                   std::to_string(status) + ")");
    return false;
  }
  const UniqueRegistryKey key(created);
  const StoredPlacementValues values = ValuesFromSavedPlacement(placement);
  for (const Field& field : kFields) {
    const DWORD value = values.*field.value;
    status = RegSetValueExW(key.get(), field.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (status != ERROR_SUCCESS) {
      NoteDiagnostic("the window placement cannot be stored: a value cannot be written (error " +
                     std::to_string(status) + ")");
      return false;
    }
  }
  return true;
}
