// Which WM_SETTINGCHANGE areas announce a change of the colour set, the one that a switch between the
// light and the dark theme comes with.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>

#include "system_theme.h"

namespace {

struct AreaCase {
  // Null: the message names no area.
  const wchar_t* area;
  bool names_color_set;
};

const AreaCase kAreaCases[] = {
    {L"ImmersiveColorSet", true},
    {L"immersivecolorset", true},
    {L"IMMERSIVECOLORSET", true},
    {L"ImmersiveColorSet ", false},
    {L"ImmersiveColor", false},
    {L"Environment", false},
    {L"intl", false},
    {L"", false},
    {nullptr, false},
};

TEST(ColorSetAreaTest, OnlyTheColorSetInAnyCaseIsNamed) {
  for (size_t index = 0; index < std::size(kAreaCases); ++index) {
    const AreaCase& test_case = kAreaCases[index];
    EXPECT_EQ(NamesColorSet(reinterpret_cast<LPARAM>(test_case.area)), test_case.names_color_set) << "case " << index;
  }
}

}  // namespace
