#include "system_theme.h"

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kUseImmersiveDarkModeAttribute = 20;

}  // namespace

void ApplySystemTheme(HWND window) {
  DWORD apps_use_light_theme = 0;
  DWORD size = sizeof(apps_use_light_theme);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &apps_use_light_theme,
                   &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = apps_use_light_theme == 0 ? TRUE : FALSE;
  // Ignored on purpose: a system older than the attribute refuses it and draws the title bar its own
  // way, which is all there is to fall back to; nothing else depends on the title bar's colour.
  static_cast<void>(DwmSetWindowAttribute(window, kUseImmersiveDarkModeAttribute, &dark, sizeof(dark)));
}

bool NamesColorSet(LPARAM lparam) {
  const auto* const area = reinterpret_cast<const wchar_t*>(lparam);
  // The system does not promise the area's case.
  return area != nullptr && CompareStringOrdinal(area, -1, L"ImmersiveColorSet", -1, TRUE) == CSTR_EQUAL;
}
