#ifndef RUNNER_PORTABLE_PLACEMENT_FIT_H_
#define RUNNER_PORTABLE_PLACEMENT_FIT_H_

#include <cstdint>
#include <optional>
#include <span>

// Where the window comes back at a start after it was closed somewhere, on the monitors of today.
// Everything here is in physical pixels of the virtual screen, whose origin is the primary monitor's
// top left corner: monitors left of or above it have negative coordinates.

// Right and bottom are exclusive, as in a Win32 RECT.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int64_t Width() const { return int64_t{right} - left; }
  int64_t Height() const { return int64_t{bottom} - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// 0 in a direction means no minimum there.
struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};

// One monitor as the system describes it: its whole area, the part left to windows (without the task
// bar and docked bars), and its DPI (96 is 100 %).
struct MonitorArea {
  PixelRect bounds;
  PixelRect work;
  uint32_t dpi = 96;
};

// The window as it was closed: its normal (restored) rectangle, whether it was maximized, and the DPI
// of its monitor then.
struct SavedPlacement {
  PixelRect normal;
  bool maximized = false;
  uint32_t dpi = 96;
  friend bool operator==(const SavedPlacement&, const SavedPlacement&) = default;
};

// The normal rectangle to create the window with, and whether to show it maximized.
struct RestoredPlacement {
  PixelRect normal;
  bool maximized = false;
  friend bool operator==(const RestoredPlacement&, const RestoredPlacement&) = default;
};

// The saved placement on |monitors|. The window goes to the monitor that holds the largest part of
// its saved rectangle, or to the nearest one when none holds any; its size follows that monitor's DPI
// (the same size to the eye), grows to |minimum| when smaller, shrinks to the monitor's work area when
// larger, and it moves just enough to lie wholly inside that work area. None when there are no
// monitors or the work area is smaller than |minimum|: the caller then uses the first-start placement.
std::optional<RestoredPlacement> FitSavedPlacement(const SavedPlacement& saved, std::span<const MonitorArea> monitors,
                                                   const PixelSize& minimum);

// The values of a stored placement as the registry gives them, each a 32-bit number.
struct StoredPlacementValues {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maximized = 0;
  uint32_t dpi = 0;
};

// The stored values as a placement; they come from outside the program, so any out of range means
// nothing usable is stored: a coordinate beyond +-kPlacementCoordinateLimit (as a signed number), a
// width or height of 0 or beyond kPlacementSizeLimit, a maximized flag other than 0 or 1, a DPI
// below kPlacementMinimumDpi or above kPlacementMaximumDpi.
std::optional<SavedPlacement> SavedPlacementFromValues(const StoredPlacementValues& values);

// The values that SavedPlacementFromValues reads back as |placement|.
StoredPlacementValues ValuesFromSavedPlacement(const SavedPlacement& placement);

inline constexpr int32_t kPlacementCoordinateLimit = 1 << 20;
inline constexpr uint32_t kPlacementSizeLimit = 1 << 16;
inline constexpr uint32_t kPlacementMinimumDpi = 48;
inline constexpr uint32_t kPlacementMaximumDpi = 1536;

#endif  // RUNNER_PORTABLE_PLACEMENT_FIT_H_
