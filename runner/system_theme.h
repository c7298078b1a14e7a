#ifndef RUNNER_SYSTEM_THEME_H_
#define RUNNER_SYSTEM_THEME_H_

#include <windows.h>

// Gives |window| the dark title bar when the user's apps use the dark theme (the setting
// AppsUseLightTheme is 0), the light one when they use the light theme (any other number); leaves it
// alone when the setting cannot be read as a number.
void ApplySystemTheme(HWND window);

// Whether a WM_SETTINGCHANGE whose lparam is |lparam| names the colour set ("ImmersiveColorSet", in
// any case), the area whose change includes a switch between the light and the dark theme.
bool NamesColorSet(LPARAM lparam);

#endif  // RUNNER_SYSTEM_THEME_H_
