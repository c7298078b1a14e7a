/*
 * Turns logical window geometry into monitor pixels, with one helper scaling each component.
 */
#include "window_geometry.h"

#include <flutter_windows.h>

namespace {

int32_t Scale(int32_t value, UINT dpi) {
  // Dividing as double keeps the fraction: 120 / 96 gives 1.25, where integer division would give
  // 1.
  const double scale = dpi / static_cast<double>(kLogicalDpi);
  return static_cast<int32_t>(value * scale);
}

}  // namespace

PhysicalPoint ScaleToDpi(const LogicalPoint& point, UINT dpi) { return {Scale(point.x, dpi), Scale(point.y, dpi)}; }

PhysicalSize ScaleToDpi(const LogicalSize& size, UINT dpi) {
  return {Scale(size.width, dpi), Scale(size.height, dpi)};
}

UINT DpiOfMonitorNearest(const LogicalPoint& point) {
  return FlutterDesktopGetDpiForMonitor(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST));
}
