#ifndef RUNNER_TEST_DRIVER_THEME_SETTING_H_
#define RUNNER_TEST_DRIVER_THEME_SETTING_H_

#include <base_win/win32_owners.h>
#include <windows.h>

#include <optional>
#include <vector>

// The user's "AppsUseLightTheme" registry value, changed by a test and put back as it was afterwards.
class ThemeSetting {
 public:
  ThemeSetting();
  ~ThemeSetting();

  ThemeSetting(const ThemeSetting&) = delete;
  ThemeSetting& operator=(const ThemeSetting&) = delete;

  void SetDword(DWORD value);
  void SetString(const wchar_t* value);
  void Remove();

 private:
  struct Value {
    DWORD type;
    std::vector<BYTE> data;
  };

  void Write(DWORD type, const void* data, DWORD size);

  UniqueRegistryKey key_;
  std::optional<Value> original_;
};

#endif  // RUNNER_TEST_DRIVER_THEME_SETTING_H_
