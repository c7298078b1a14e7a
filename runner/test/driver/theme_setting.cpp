#include "theme_setting.h"

#include <cwchar>

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kValueName[] = L"AppsUseLightTheme";

}  // namespace

ThemeSetting::ThemeSetting() {
  HKEY opened = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &opened,
                  nullptr);
  key.reset(opened);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), kValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    Value value{type, std::vector<BYTE>(size)};
    RegQueryValueExW(key.get(), kValueName, nullptr, nullptr, value.data.data(), &size);
    original = value;
  }
}

ThemeSetting::~ThemeSetting() {
  if (original) {
    Write(original->type, original->data.data(), static_cast<DWORD>(original->data.size()));
  } else {
    Remove();
  }
}

void ThemeSetting::SetDword(DWORD value) { Write(REG_DWORD, &value, sizeof(value)); }

void ThemeSetting::SetString(const wchar_t* value) {
  Write(REG_SZ, value, static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
}

void ThemeSetting::Remove() { RegDeleteValueW(key.get(), kValueName); }

void ThemeSetting::Write(DWORD type, const void* data, DWORD size) {
  RegSetValueExW(key.get(), kValueName, 0, type, static_cast<const BYTE*>(data), size);
}
