// Logical geometry scaled to a monitor's DPI: times dpi / 96, truncated toward zero. The expected
// values are worked out by hand.
#include "window_geometry.h"

#include <gtest/gtest.h>

namespace {

struct ScalingCase {
  UINT dpi;
  LogicalPoint origin;
  LogicalSize size;
  PhysicalPoint scaled_origin;
  PhysicalSize scaled_size;
};

const ScalingCase kScalingCases[] = {
    {96, {10, 10}, {1280, 720}, {10, 10}, {1280, 720}},
    {120, {10, 10}, {1280, 720}, {12, 12}, {1600, 900}},
    {144, {10, 10}, {1280, 720}, {15, 15}, {1920, 1080}},
    {192, {10, 10}, {1280, 720}, {20, 20}, {2560, 1440}},
    // 401 * 1.25 = 501.25 and 7 * 1.25 = 8.75: the fractions are dropped.
    {120, {7, 401}, {401, 7}, {8, 501}, {501, 8}},
    // -7 * 1.25 = -8.75 becomes -8, toward zero, on a monitor left of or above the main one.
    {120, {-7, -10}, {3, 1}, {-8, -12}, {3, 1}},
    // 168 DPI (175 %): 10 * 1.75 = 17.5.
    {168, {10, 3}, {1280, 720}, {17, 5}, {2240, 1260}},
};

TEST(WindowGeometryTest, LogicalValuesScaleByTheDpiAndTruncateTowardZero) {
  for (const ScalingCase& test_case : kScalingCases) {
    const PhysicalPoint origin = ScaleToDpi(test_case.origin, test_case.dpi);
    const PhysicalSize size = ScaleToDpi(test_case.size, test_case.dpi);
    EXPECT_EQ(origin.x, test_case.scaled_origin.x) << test_case.dpi << " DPI";
    EXPECT_EQ(origin.y, test_case.scaled_origin.y) << test_case.dpi << " DPI";
    EXPECT_EQ(size.width, test_case.scaled_size.width) << test_case.dpi << " DPI";
    EXPECT_EQ(size.height, test_case.scaled_size.height) << test_case.dpi << " DPI";
  }
}

}  // namespace
