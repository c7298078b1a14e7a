/*
 * Carries a window's placement from one run to the next: it is read from the live window and
 * stored, then at a later start read back and fitted to the monitors listed at that moment.
 */
#include "window_placement.h"

#include <flutter_windows.h>

#include <string>

#include "diagnostic_note.h"
#include "placement_store.h"

namespace {

PixelRect PixelRectOf(const RECT& rect) { return PixelRect{rect.left, rect.top, rect.right, rect.bottom}; }

BOOL CALLBACK AddMonitorArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<MonitorArea>*>(areas)->push_back(
        MonitorArea{PixelRectOf(info.rcMonitor), PixelRectOf(info.rcWork), FlutterDesktopGetDpiForMonitor(monitor)});
  }
  // TRUE continues the enumeration even when this monitor could not be read; FALSE would leave out
  // the monitors after it.
  return TRUE;
}

}  // namespace

std::vector<MonitorArea> CurrentMonitorAreas() {
  std::vector<MonitorArea> areas;
  // The callback runs before this call returns, so passing the address of a local vector is sound.
  if (!EnumDisplayMonitors(nullptr, nullptr, AddMonitorArea, reinterpret_cast<LPARAM>(&areas))) {
    NoteDiagnostic("the monitors cannot be listed");
  }
  return areas;
}

std::optional<RestoredPlacement> PlacementForThisStart(const PixelSize& minimum) {
  const std::optional<SavedPlacement> saved = ReadStoredPlacement();
  if (!saved) {
    return std::nullopt;
  }
  return FitSavedPlacement(*saved, CurrentMonitorAreas(), minimum);
}

std::optional<SavedPlacement> PlacementOf(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(window, &placement)) {
    return std::nullopt;
  }
  // The normal rectangle is in workspace coordinates, which start at the top left corner of the
  // monitor's work area rather than of the monitor: they differ by a task bar on the left or on top.
  RECT normal = placement.rcNormalPosition;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // With a 40-pixel task bar on top, the work area starts 40 below the monitor's top, so a normal
  // top of 100 becomes 140.
  if (GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &monitor)) {
    OffsetRect(&normal, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
  }
  const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                         (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
  return SavedPlacement{PixelRectOf(normal), maximized, GetDpiForWindow(window)};
}

// Needs a window that still exists, so callers run it before DestroyWindow.
bool RememberPlacement(HWND window) {
  const std::optional<SavedPlacement> placement = PlacementOf(window);
  if (!placement) {
    // PlacementOf gives nothing only when GetWindowPlacement fails, and calls nothing after that,
    // so the error read here is that call's.
    NoteDiagnostic("the window placement cannot be read (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  return StorePlacement(*placement);
}
