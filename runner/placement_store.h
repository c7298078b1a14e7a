#ifndef RUNNER_PLACEMENT_STORE_H_
#define RUNNER_PLACEMENT_STORE_H_

#include <optional>
#include <string>

#include "placement_fit.h"

// Where the window's placement is kept for the user, under HKEY_CURRENT_USER: one REG_DWORD value per
// field (Left, Top, Width, Height, Maximized, Dpi).
std::wstring PlacementKeyPath();

// The stored placement. The values come from outside the program (any program of the user can write
// them): a missing value, one of another type or size, or one out of range means nothing is stored.
std::optional<SavedPlacement> ReadStoredPlacement();

// Stores |placement|; false (with a diagnostic note) when the registry refuses.
bool StorePlacement(const SavedPlacement& placement);

#endif  // RUNNER_PLACEMENT_STORE_H_
