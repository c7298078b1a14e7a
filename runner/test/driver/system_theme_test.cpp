// TORQUENIX.exe gives its title bar the user's app theme ("AppsUseLightTheme") through the
// window-manager attribute 20 (dark mode), once it has its window and again when told that the
// colours changed or, by a broadcast setting change of the area "ImmersiveColorSet", that the user
// switched between light and dark. The dwmapi.dll test double beside the program records the calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "theme_setting.h"
#include "torquenix_under_test.h"

namespace {

constexpr DWORD kDarkModeAttribute = 20;

struct ThemeCase {
  const char* name;
  void (*store)(ThemeSetting& setting);
  // The dark-mode value the program must set, or nothing when it must not set the attribute.
  std::optional<BOOL> dark;
};

const ThemeCase kThemeCases[] = {
    {"Dark", [](ThemeSetting& setting) { setting.SetDword(0); }, TRUE},
    {"Light", [](ThemeSetting& setting) { setting.SetDword(1); }, FALSE},
    {"OtherNumber", [](ThemeSetting& setting) { setting.SetDword(2); }, FALSE},
    {"Missing", [](ThemeSetting& setting) { setting.Remove(); }, std::nullopt},
    {"NotANumber", [](ThemeSetting& setting) { setting.SetString(L"0"); }, std::nullopt},
};

void PrintTo(const ThemeCase& test_case, std::ostream* stream) { *stream << test_case.name; }

void ExpectDarkModeCall(const DwmAttributeCall& call, HWND window, BOOL dark) {
  EXPECT_EQ(call.window, window);
  EXPECT_EQ(call.attribute, kDarkModeAttribute);
  EXPECT_EQ(call.value, static_cast<DWORD>(dark));
  EXPECT_EQ(call.size, 4u);
}

// Starts the program and reads what the double recorded.
class ThemeFixture : public testing::Test {
 protected:
  // Starts the program with the theme setting as |store| leaves it; false when no window came.
  bool Start(void (*store)(ThemeSetting& setting)) {
    store(theme_);
    torquenix_ = std::make_unique<ShownTorquenix>();
    window_ = torquenix_->Window();
    return window_ != nullptr;
  }

  void SignalColourChange() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &result);
  }

  ThemeSetting theme_;
  DwmCallLog dwm_calls_;
  std::unique_ptr<ShownTorquenix> torquenix_;
  HWND window_ = nullptr;
};

class SystemThemeTest : public ThemeFixture, public testing::WithParamInterface<ThemeCase> {};

TEST_P(SystemThemeTest, SetsTheTitleBarThemeOnceTheWindowExists) {
  ASSERT_TRUE(Start(GetParam().store));
  ASSERT_EQ(dwm_calls_.Loads(), 1) << "the dwmapi.dll test double was not loaded";
  const std::vector<DwmAttributeCall> calls = dwm_calls_.Calls();
  if (!GetParam().dark) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  ExpectDarkModeCall(calls[0], window_, *GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Settings, SystemThemeTest, testing::ValuesIn(kThemeCases),
                         [](const testing::TestParamInfo<ThemeCase>& info) { return info.param.name; });

using SystemThemeChangeTest = ThemeFixture;

TEST_F(SystemThemeChangeTest, ColourChangeAppliesTheSettingAgain) {
  ASSERT_TRUE(Start([](ThemeSetting& setting) { setting.SetDword(0); }));
  theme_.SetDword(1);
  SignalColourChange();
  theme_.Remove();
  SignalColourChange();
  theme_.SetDword(0);
  SignalColourChange();

  const std::vector<DwmAttributeCall> calls = dwm_calls_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  ExpectDarkModeCall(calls[0], window_, TRUE);
  ExpectDarkModeCall(calls[1], window_, FALSE);
  ExpectDarkModeCall(calls[2], window_, TRUE);
}

// A setting change as the system announces it: sent to every top-level window, and returning once
// each has handled it. The area text crosses into the program's process with the message.
void BroadcastSettingChange(const wchar_t* area) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area), SMTO_ABORTIFHUNG,
                      kPatienceMs, &result);
}

struct SettingChangeCase {
  const char* name;
  // The area the broadcast names; null names none.
  const wchar_t* area;
  bool applies_the_theme;
};

const SettingChangeCase kSettingChangeCases[] = {
    {"ImmersiveColorSet", L"ImmersiveColorSet", true},
    {"ImmersiveColorSetInOtherCase", L"immersivecolorSET", true},
    {"Environment", L"Environment", false},
    {"Intl", L"intl", false},
    {"NoArea", nullptr, false},
};

void PrintTo(const SettingChangeCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class SystemThemeSettingChangeTest : public ThemeFixture, public testing::WithParamInterface<SettingChangeCase> {};

TEST_P(SystemThemeSettingChangeTest, LightAndDarkSwitchAppliesTheSettingAgain) {
  ASSERT_TRUE(Start([](ThemeSetting& setting) { setting.SetDword(0); }));
  // The user switches to light, then back to dark.
  theme_.SetDword(1);
  BroadcastSettingChange(GetParam().area);
  theme_.SetDword(0);
  BroadcastSettingChange(GetParam().area);

  const std::vector<DwmAttributeCall> calls = dwm_calls_.Calls();
  if (!GetParam().applies_the_theme) {
    ASSERT_EQ(calls.size(), 1u);
    ExpectDarkModeCall(calls[0], window_, TRUE);
    return;
  }
  ASSERT_EQ(calls.size(), 3u);
  ExpectDarkModeCall(calls[0], window_, TRUE);
  ExpectDarkModeCall(calls[1], window_, FALSE);
  ExpectDarkModeCall(calls[2], window_, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Areas, SystemThemeSettingChangeTest, testing::ValuesIn(kSettingChangeCases),
                         [](const testing::TestParamInfo<SettingChangeCase>& info) { return info.param.name; });

}  // namespace
