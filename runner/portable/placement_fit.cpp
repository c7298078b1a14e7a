/*
 * Turns a window placement stored as plain numbers into a rectangle that fits the monitors present
 * now. SavedPlacementFromValues bounds the raw numbers and builds a placement from them.
 * FitSavedPlacement then chooses a monitor, rescales the size to its DPI and clamps size and
 * position to its work area, in that order, because the position can only be clamped once the size
 * is final. ValuesFromSavedPlacement goes the other way. Nothing here keeps state or calls the
 * system.
 */
#include "placement_fit.h"

#include <algorithm>

namespace {

// Both sides are tested before multiplying: for rectangles apart in both directions, sides of -10
// and -20 would otherwise give an overlap of 200.
int64_t OverlapArea(const PixelRect& first, const PixelRect& second) {
  const int64_t width = std::min<int64_t>(first.right, second.right) - std::max<int64_t>(first.left, second.left);
  const int64_t height = std::min<int64_t>(first.bottom, second.bottom) - std::max<int64_t>(first.top, second.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// The square of the gap between two rectangles; 0 when they touch or overlap.
int64_t SquaredGap(const PixelRect& first, const PixelRect& second) {
  // On each axis the gap is whichever difference is positive, else 0: a right edge at 100 and a
  // left edge at 150 give 50.
  const int64_t dx = std::max<int64_t>({0, int64_t{second.left} - first.right, int64_t{first.left} - second.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{second.top} - first.bottom, int64_t{first.top} - second.bottom});
  return dx * dx + dy * dy;
}

// The monitor that holds the largest part of |rect|, else the nearest; the first of equals.
const MonitorArea& MonitorFor(const PixelRect& rect, std::span<const MonitorArea> monitors) {
  const MonitorArea* best = &monitors.front();
  int64_t best_overlap = OverlapArea(rect, best->bounds);
  for (const MonitorArea& monitor : monitors.subspan(1)) {
    const int64_t overlap = OverlapArea(rect, monitor.bounds);
    if (overlap > best_overlap) {
      best = &monitor;
      best_overlap = overlap;
    }
  }
  if (best_overlap > 0) {
    return *best;
  }
  // Reached only when no monitor overlaps, so |best| is still the first one; the strict comparison
  // keeps the earlier of two equally near.
  for (const MonitorArea& monitor : monitors) {
    if (SquaredGap(rect, monitor.bounds) < SquaredGap(rect, best->bounds)) {
      best = &monitor;
    }
  }
  return *best;
}

// |length| at |from_dpi| as the same length to the eye at |to_dpi|, rounded to the nearest pixel.
int64_t Rescaled(int64_t length, uint32_t from_dpi, uint32_t to_dpi) {
  // Adding half the divisor rounds to nearest: 100 pixels from 144 to 96 DPI are (9600 + 72) / 144
  // = 67. |from_dpi| must not be 0.
  return (length * to_dpi + from_dpi / 2) / from_dpi;
}

// Where a window of |length| starting at |start| goes so that it lies within [low, high); |length|
// fits by then.
int64_t Inside(int64_t start, int64_t length, int64_t low, int64_t high) {
  // Needs length <= high - low, or the clamp's bounds would cross. In [0, 1920) a length of 800 at
  // 1500 moves to 1120.
  return std::clamp(start, low, high - length);
}

int32_t AsSigned(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

std::optional<RestoredPlacement> FitSavedPlacement(const SavedPlacement& saved, std::span<const MonitorArea> monitors,
                                                   const PixelSize& minimum) {
  // MonitorFor reads the first monitor unconditionally, and Rescaled divides by the saved DPI.
  if (monitors.empty() || saved.dpi == 0) {
    return std::nullopt;
  }
  const MonitorArea& monitor = MonitorFor(saved.normal, monitors);
  const PixelRect& work = monitor.work;
  // At least 1, so that a minimum of 0 can't let an empty work area or an empty window through.
  const int64_t minimum_width = std::max<int64_t>(minimum.width, 1);
  const int64_t minimum_height = std::max<int64_t>(minimum.height, 1);
  // Also keeps the lower bound of the clamps below from exceeding the upper one.
  if (work.Width() < minimum_width || work.Height() < minimum_height || monitor.dpi == 0) {
    return std::nullopt;
  }
  const int64_t width =
      std::clamp(Rescaled(saved.normal.Width(), saved.dpi, monitor.dpi), minimum_width, work.Width());
  const int64_t height =
      std::clamp(Rescaled(saved.normal.Height(), saved.dpi, monitor.dpi), minimum_height, work.Height());
  const int64_t left = Inside(saved.normal.left, width, work.left, work.right);
  const int64_t top = Inside(saved.normal.top, height, work.top, work.bottom);
  // The casts lose nothing: the rectangle lies within the work area, whose edges are 32-bit
  // themselves.
  return RestoredPlacement{PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                     static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)},
                           saved.maximized};
}

std::optional<SavedPlacement> SavedPlacementFromValues(const StoredPlacementValues& values) {
  const auto coordinate_in_range = [](uint32_t value) {
    const int32_t coordinate = AsSigned(value);
    return coordinate >= -kPlacementCoordinateLimit && coordinate <= kPlacementCoordinateLimit;
  };
  const auto size_in_range = [](uint32_t value) { return value > 0 && value <= kPlacementSizeLimit; };
  if (!coordinate_in_range(values.left) || !coordinate_in_range(values.top) || !size_in_range(values.width) ||
      !size_in_range(values.height) || values.maximized > 1 || values.dpi < kPlacementMinimumDpi ||
      values.dpi > kPlacementMaximumDpi) {
    return std::nullopt;
  }
  const int32_t left = AsSigned(values.left);
  const int32_t top = AsSigned(values.top);
  // The limits checked above keep these sums from overflowing: at most 1048576 + 65536 = 1114112.
  return SavedPlacement{
      PixelRect{left, top, left + static_cast<int32_t>(values.width), top + static_cast<int32_t>(values.height)},
      values.maximized == 1, values.dpi};
}

// A negative coordinate wraps, -10 to 4294967286, and AsSigned turns it back. Nothing is checked
// here: a width of 0 is written as it is and refused on reading.
StoredPlacementValues ValuesFromSavedPlacement(const SavedPlacement& placement) {
  return StoredPlacementValues{static_cast<uint32_t>(placement.normal.left),
                               static_cast<uint32_t>(placement.normal.top),
                               static_cast<uint32_t>(placement.normal.Width()),
                               static_cast<uint32_t>(placement.normal.Height()),
                               placement.maximized ? 1u : 0u,
                               placement.dpi};
}
