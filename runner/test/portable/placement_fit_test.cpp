// Where a saved window placement comes back on the monitors of today. Wine shows one monitor, so the
// layouts with several, with negative coordinates and with mixed DPI are fake monitor lists here; each
// expected rectangle is worked out by hand in the comment beside it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "placement_fit.h"

// For the failure messages; found by argument-dependent lookup, so beside the type's namespace.
void PrintTo(const PixelRect& rect, std::ostream* stream) {
  *stream << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ")";
}

namespace {

// The program's minimum outer size.
constexpr PixelSize kMinimum{400, 480};

// A 1920 x 1080 primary monitor at 96 DPI with a 40-pixel task bar at the bottom, and a 2560 x 1440
// one at 144 DPI on its right with its own task bar.
const std::vector<MonitorArea> kSideBySide = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
    {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 144},
};
// A 1280 x 1024 monitor left of the primary one and 200 pixels higher, both at 96 DPI.
const std::vector<MonitorArea> kLeftAndAbove = {
    {{-1280, -200, 0, 824}, {-1280, -200, 0, 784}, 96},
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
};
const std::vector<MonitorArea> kSmallScreen = {{{0, 0, 1280, 800}, {0, 0, 1280, 760}, 96}};
const std::vector<MonitorArea> kTinyScreen = {{{0, 0, 640, 480}, {0, 0, 640, 440}, 96}};

struct FitCase {
  const char* name;
  const std::vector<MonitorArea>* monitors;
  SavedPlacement saved;
  std::optional<RestoredPlacement> expected;
};

const FitCase kFitCases[] = {
    {"FitsAsItIs", &kSideBySide, {{100, 100, 900, 700}, false, 96}, RestoredPlacement{{100, 100, 900, 700}, false}},
    {"MaximizedStaysMaximizedWithItsNormalRectangle", &kSideBySide, {{100, 100, 900, 700}, true, 96},
     RestoredPlacement{{100, 100, 900, 700}, true}},
    {"OnTheSecondMonitorAtItsDpi", &kSideBySide, {{2000, 100, 3200, 1000}, false, 144},
     RestoredPlacement{{2000, 100, 3200, 1000}, false}},
    // 800 x 600 saved at 96 DPI is 1200 x 900 at 144.
    {"SecondMonitorGotAnotherDpi", &kSideBySide, {{2000, 100, 2800, 700}, false, 96},
     RestoredPlacement{{2000, 100, 3200, 1000}, false}},
    // 120 x 600 pixels lie on the first monitor, 680 x 600 on the second: the second takes it, at 144
    // DPI (1200 x 900), moved right to its left edge 1920.
    {"StraddlingGoesToTheMonitorWithTheLargerPart", &kSideBySide, {{1800, 100, 2600, 700}, false, 96},
     RestoredPlacement{{1920, 100, 3120, 1000}, false}},
    // A monitor that is gone: the nearest is the second (520 pixels away, the first 3080); 1200 x 900
    // at its DPI, moved left until its right edge is the work area's, 4480.
    {"OnAMonitorThatIsGone", &kSideBySide, {{5000, 200, 5800, 800}, false, 96},
     RestoredPlacement{{3280, 200, 4480, 1100}, false}},
    {"NegativeCoordinatesStayAsTheyAre", &kLeftAndAbove, {{-1000, -100, -200, 500}, false, 96},
     RestoredPlacement{{-1000, -100, -200, 500}, false}},
    // Below the left monitor's work area (bottom 784): 500 high, so the top moves up to 284.
    {"MovedUpIntoTheWorkAreaOfAMonitorLeftOfThePrimary", &kLeftAndAbove, {{-1000, 500, -200, 1000}, false, 96},
     RestoredPlacement{{-1000, 284, -200, 784}, false}},
    // Saved at (2200, 1500) on a 3000 x 2000 screen, started on 1280 x 800 with a 40-pixel task bar:
    // 800 x 600 moved to (1280 - 800, 760 - 600).
    {"LargeScreenThenSmallScreen", &kSmallScreen, {{2200, 1500, 3000, 2100}, false, 96},
     RestoredPlacement{{480, 160, 1280, 760}, false}},
    {"LargerThanTheWorkAreaShrinksToIt", &kSmallScreen, {{0, 0, 2000, 1500}, true, 96},
     RestoredPlacement{{0, 0, 1280, 760}, true}},
    {"SmallerThanTheMinimumGrowsToIt", &kSmallScreen, {{100, 100, 300, 300}, false, 96},
     RestoredPlacement{{100, 100, 500, 580}, false}},
    // 1200 x 900 at 144 DPI is 800 x 600 at 96.
    {"SavedAtAHigherDpi", &kSmallScreen, {{100, 100, 1300, 1000}, false, 144},
     RestoredPlacement{{100, 100, 900, 700}, false}},
    // 1001 x 600 at 96 DPI is 1501.5 x 900 at 144, which rounds to 1502.
    {"ScaledSizeRoundsToTheNearestPixel", &kSideBySide, {{2000, 100, 3001, 700}, false, 96},
     RestoredPlacement{{2000, 100, 3502, 1000}, false}},
    // The work area is 440 high, less than the minimum of 480.
    {"WorkAreaSmallerThanTheMinimum", &kTinyScreen, {{0, 0, 500, 500}, false, 96}, std::nullopt},
};

void PrintTo(const FitCase& fit_case, std::ostream* stream) { *stream << fit_case.name; }

class PlacementFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(PlacementFitTest, LiesWhollyInsideTheChosenWorkArea) {
  const FitCase& fit_case = GetParam();
  const std::optional<RestoredPlacement> fitted = FitSavedPlacement(fit_case.saved, *fit_case.monitors, kMinimum);
  ASSERT_EQ(fitted.has_value(), fit_case.expected.has_value());
  if (fitted) {
    EXPECT_EQ(fitted->normal, fit_case.expected->normal);
    EXPECT_EQ(fitted->maximized, fit_case.expected->maximized);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlacementFitTest, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST(PlacementFit, NoMonitorsMeansTheFirstStartPlacement) {
  EXPECT_EQ(FitSavedPlacement({{0, 0, 800, 600}, false, 96}, {}, kMinimum), std::nullopt);
}

struct ValuesCase {
  const char* name;
  StoredPlacementValues values;
  std::optional<SavedPlacement> expected;
};

// 0xFFFFFF38 is -200 as a 32-bit two's complement number; 0xFFF00000 is -1048576, 0x00100001 is 1048577.
const ValuesCase kValuesCases[] = {
    {"Valid", {0xFFFFFF38, 100, 800, 600, 1, 144}, SavedPlacement{{-200, 100, 600, 700}, true, 144}},
    {"LowestCoordinate", {0xFFF00000, 0, 400, 480, 0, 96}, SavedPlacement{{-1048576, 0, -1048176, 480}, false, 96}},
    {"CoordinateTooLow", {0xFFEFFFFF, 0, 400, 480, 0, 96}, std::nullopt},
    {"CoordinateTooHigh", {0, 0x00100001, 400, 480, 0, 96}, std::nullopt},
    {"LargestSize", {0, 0, 65536, 65536, 0, 96}, SavedPlacement{{0, 0, 65536, 65536}, false, 96}},
    {"ZeroWidth", {0, 0, 0, 480, 0, 96}, std::nullopt},
    {"HeightTooLarge", {0, 0, 400, 65537, 0, 96}, std::nullopt},
    {"NegativeWidth", {0, 0, 0xFFFFFF00, 480, 0, 96}, std::nullopt},
    {"MaximizedNeitherZeroNorOne", {0, 0, 400, 480, 2, 96}, std::nullopt},
    {"DpiZero", {0, 0, 400, 480, 0, 0}, std::nullopt},
    {"DpiTooLow", {0, 0, 400, 480, 0, 47}, std::nullopt},
    {"LowestDpi", {0, 0, 400, 480, 0, 48}, SavedPlacement{{0, 0, 400, 480}, false, 48}},
    {"DpiTooHigh", {0, 0, 400, 480, 0, 1537}, std::nullopt},
};

void PrintTo(const ValuesCase& values_case, std::ostream* stream) { *stream << values_case.name; }

class StoredPlacementValuesTest : public testing::TestWithParam<ValuesCase> {};

TEST_P(StoredPlacementValuesTest, OutOfRangeMeansNothingStored) {
  const ValuesCase& values_case = GetParam();
  EXPECT_EQ(SavedPlacementFromValues(values_case.values), values_case.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, StoredPlacementValuesTest, testing::ValuesIn(kValuesCases),
                         [](const testing::TestParamInfo<ValuesCase>& info) { return info.param.name; });

TEST(StoredPlacementValues, ValuesOfAPlacementReadBackAsIt) {
  const SavedPlacement placement{{-1500, -20, 100, 880}, true, 120};
  const StoredPlacementValues values = ValuesFromSavedPlacement(placement);
  EXPECT_EQ(values.left, 0xFFFFFA24u);
  EXPECT_EQ(values.width, 1600u);
  EXPECT_EQ(values.height, 900u);
  EXPECT_EQ(SavedPlacementFromValues(values), placement);
}

}  // namespace
