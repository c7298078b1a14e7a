#ifndef TORQUENIX_ENGINE_WINDOWS_WIN32_OWNERS_H_
#define TORQUENIX_ENGINE_WINDOWS_WIN32_OWNERS_H_

#include <windows.h>

#include <memory>
#include <type_traits>

// Owners of the Win32 handles the engine's Windows half opens and must give back.

struct LibraryFreer {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

struct MemoryDcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

// Bitmaps, fonts, brushes and pens.
template <typename Handle>
struct GdiObjectDeleter {
  void operator()(Handle object) const { DeleteObject(object); }
};
template <typename Handle>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter<Handle>>;

// Selects |object| into |dc| for the owner's lifetime; a DC must not be deleted, nor an object
// deleted, while the object is selected.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelection() { SelectObject(dc_, previous_); }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

#endif  // TORQUENIX_ENGINE_WINDOWS_WIN32_OWNERS_H_
