#ifndef RUNNER_WINDOW_PLACEMENT_H_
#define RUNNER_WINDOW_PLACEMENT_H_

#include <windows.h>

#include <optional>
#include <vector>

#include "placement_fit.h"

// The placement memory of the top-level window, between the system's windows and monitors and the
// store (placement_store.h).

// Every monitor of the desktop now, with its work area and DPI.
std::vector<MonitorArea> CurrentMonitorAreas();

// The placement to open the window with at this start: the stored one fitted to today's monitors,
// never below |minimum|; none when nothing usable is stored or it cannot be fitted, and the window then
// opens where it opens at a first start.
std::optional<RestoredPlacement> PlacementForThisStart(const PixelSize& minimum);

// |window|'s placement as it would come back: its normal rectangle in screen coordinates, whether it
// is maximized (also when minimized from maximized: it comes back maximized, never minimized), and
// its DPI. None when the system cannot tell.
std::optional<SavedPlacement> PlacementOf(HWND window);

// Stores |window|'s placement for the next start; false (with a diagnostic note) when it cannot.
bool RememberPlacement(HWND window);

#endif  // RUNNER_WINDOW_PLACEMENT_H_
