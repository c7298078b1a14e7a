#ifndef RUNNER_WINDOW_GEOMETRY_H_
#define RUNNER_WINDOW_GEOMETRY_H_

#include <windows.h>

#include <cstdint>

// The two units of window geometry, as distinct types so that one cannot be passed for the other.
// Logical: pixels at 96 DPI, the unit in which the program states where its window goes and how big it
// is. Physical: pixels of the monitor, the unit of every coordinate that a per-monitor-DPI-aware
// program exchanges with the system.

struct LogicalPoint {
  int32_t x;
  int32_t y;
};

struct LogicalSize {
  int32_t width;
  int32_t height;
};

struct PhysicalPoint {
  int32_t x;
  int32_t y;
};

// 0 in a minimum size means no minimum in that direction.
struct PhysicalSize {
  int32_t width;
  int32_t height;
};

// The DPI at which a logical pixel is one physical pixel.
inline constexpr UINT kLogicalDpi = 96;

// |point| and |size| on a monitor of |dpi|: each component times dpi / 96, truncated toward zero.
PhysicalPoint ScaleToDpi(const LogicalPoint& point, UINT dpi);
PhysicalSize ScaleToDpi(const LogicalSize& size, UINT dpi);

// The DPI of the monitor nearest to |point|. The point is looked up as it is, unscaled: before a window
// exists, its monitor's DPI is what its logical origin has yet to be scaled by.
UINT DpiOfMonitorNearest(const LogicalPoint& point);

#endif  // RUNNER_WINDOW_GEOMETRY_H_
