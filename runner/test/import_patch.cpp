#include "import_patch.h"

#include <cstring>

namespace {

// The import address table entry of |function| from |library| in this program's image, or null.
void** FindImportSlot(const char* library, const char* function) {
  auto* const image = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* const dos_header = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* const nt_headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos_header->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt_headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) {
    return nullptr;
  }
  for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<const char*>(image + descriptor->Name), library) != 0) {
      continue;
    }
    // The lookup table names the functions; the address table, entry for entry, holds their addresses.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + descriptor->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(image + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* const name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) == 0) {
        return reinterpret_cast<void**>(&addresses->u1.Function);
      }
    }
  }
  return nullptr;
}

// Writes |value| into |slot| of the import address table, which the loader may have left read-only.
void WriteSlot(void** slot, void* value) {
  DWORD protection = 0;
  VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
  *slot = value;
  VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace

ImportPatch::ImportPatch(const char* library, const char* function, void* replacement)
    : slot_(FindImportSlot(library, function)) {
  if (slot_ != nullptr) {
    original_ = *slot_;
    WriteSlot(slot_, replacement);
  }
}

ImportPatch::~ImportPatch() {
  if (slot_ != nullptr) {
    WriteSlot(slot_, original_);
  }
}
