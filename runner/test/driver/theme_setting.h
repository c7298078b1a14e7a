#ifndef RUNNER_TEST_DRIVER_THEME_SETTING_H_
#define RUNNER_TEST_DRIVER_THEME_SETTING_H_

#include <windows.h>

#include <memory>
#include <optional>
#include <type_traits>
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

  struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
  };

  void Write(DWORD type, const void* data, DWORD size);

  std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key;
  std::optional<Value> original;
};

#endif  // RUNNER_TEST_DRIVER_THEME_SETTING_H_
