/*
 * Overrides one registry value of the current user for the object's lifetime. The constructor
 * saves the value's type and bytes in original_, the setters write through the same key_, and the
 * destructor writes the saved bytes back, whatever their type.
 */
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
  key_.reset(opened);
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the call reports just type and size; the second call fetches the bytes.
  if (RegQueryValueExW(key_.get(), kValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    Value value{type, std::vector<BYTE>(size)};
    RegQueryValueExW(key_.get(), kValueName, nullptr, nullptr, value.data.data(), &size);
    original_ = value;
  }
}

ThemeSetting::~ThemeSetting() {
  if (original_) {
    Write(original_->type, original_->data.data(), static_cast<DWORD>(original_->data.size()));
  } else {
    // Nothing was saved at the start, so the value is deleted rather than written.
    Remove();
  }
}

void ThemeSetting::SetDword(DWORD value) { Write(REG_DWORD, &value, sizeof(value)); }

void ThemeSetting::SetString(const wchar_t* value) {
  // The size counts bytes and includes the terminating null: "0" takes 4.
  Write(REG_SZ, value, static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
}

void ThemeSetting::Remove() { RegDeleteValueW(key_.get(), kValueName); }

void ThemeSetting::Write(DWORD type, const void* data, DWORD size) {
  RegSetValueExW(key_.get(), kValueName, 0, type, static_cast<const BYTE*>(data), size);
}
