// TORQUENIX.exe remembers where its window was: moved and resized, maximized or minimized by the test
// (SetWindowPos and ShowWindow from this process, as the user's dragging and buttons reach the window),
// closed with Yes, and started again. Whatever else is stored (values of another type, size or range)
// means a first start.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "stored_placement.h"
#include "torquenix_under_test.h"

namespace {

std::string Describe(const RECT& rect) {
  return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + ", " +
         std::to_string(rect.bottom) + ")";
}

#define EXPECT_RECT_EQ(actual, expected) EXPECT_EQ(Describe(actual), Describe(expected))

// Asks the window to close, answers Yes, and waits until the program has ended with 0.
void CloseWithYes(ShownTorquenix& torquenix) {
  const HWND box = RequestClose(torquenix.Window(), torquenix.Id());
  ASSERT_NE(box, nullptr);
  AnswerBox(box, IDYES);
  ASSERT_EQ(torquenix.WaitForExit(kPatienceMs), 0u);
}

bool MoveTo(HWND window, const RECT& rect) {
  return SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                      SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

constexpr RECT kMoved{150, 120, 1050, 760};

class WindowPlacementTest : public testing::Test {
 protected:
  StoredPlacement stored_;
};

TEST_F(WindowPlacementTest, MovedAndResizedComesBackThere) {
  {
    ShownTorquenix first;
    ASSERT_NE(first.Window(), nullptr);
    EXPECT_RECT_EQ(OuterRectOf(first.Window()), kFirstStartRect);
    ASSERT_TRUE(MoveTo(first.Window(), kMoved));
    CloseWithYes(first);
  }
  ShownTorquenix next;
  ASSERT_NE(next.Window(), nullptr);
  EXPECT_RECT_EQ(OuterRectOf(next.Window()), kMoved);
  EXPECT_FALSE(IsZoomed(next.Window()));
}

TEST_F(WindowPlacementTest, MaximizedComesBackMaximizedAndKeepsItsNormalRectangle) {
  {
    ShownTorquenix first;
    ASSERT_NE(first.Window(), nullptr);
    ASSERT_TRUE(MoveTo(first.Window(), kMoved));
    ShowWindow(first.Window(), SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(first.Window()));
    CloseWithYes(first);
  }
  ShownTorquenix next;
  ASSERT_NE(next.Window(), nullptr);
  EXPECT_TRUE(IsZoomed(next.Window()));
  ShowWindow(next.Window(), SW_RESTORE);
  EXPECT_FALSE(IsZoomed(next.Window()));
  EXPECT_RECT_EQ(OuterRectOf(next.Window()), kMoved);
}

TEST_F(WindowPlacementTest, MinimizedComesBackRestoredAtItsNormalRectangle) {
  {
    ShownTorquenix first;
    ASSERT_NE(first.Window(), nullptr);
    ASSERT_TRUE(MoveTo(first.Window(), kMoved));
    ShowWindow(first.Window(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first.Window()));
    CloseWithYes(first);
  }
  ShownTorquenix next;
  ASSERT_NE(next.Window(), nullptr);
  EXPECT_FALSE(IsIconic(next.Window()));
  EXPECT_FALSE(IsZoomed(next.Window()));
  EXPECT_RECT_EQ(OuterRectOf(next.Window()), kMoved);
}

TEST_F(WindowPlacementTest, ClosingWithNoStoresNothing) {
  ShownTorquenix first;
  ASSERT_NE(first.Window(), nullptr);
  const HWND box = RequestClose(first.Window(), first.Id());
  ASSERT_NE(box, nullptr);
  AnswerBox(box, IDNO);
  ASSERT_TRUE(WaitUntil([box] { return !IsWindow(box); }));
  EXPECT_FALSE(stored_.Exists());
}

// --- Whatever is stored comes from outside the program -------------------------------------------

constexpr const wchar_t* kValueNames[] = {L"Left", L"Top", L"Width", L"Height", L"Maximized", L"Dpi"};

// A valid placement, each value as its own number: (150, 120), 900 x 640, not maximized, 96 DPI.
void WriteValidPlacement(const StoredPlacement& stored) {
  const uint32_t values[] = {150, 120, 900, 640, 0, 96};
  for (size_t index = 0; index < std::size(values); ++index) {
    ASSERT_TRUE(stored.WriteDword(kValueNames[index], values[index]));
  }
}

struct Junk {
  const char* name;
  DWORD type;
  std::vector<uint8_t> data;
};

// Each stands where a REG_DWORD belongs: another type, another size, or a number out of range for
// every one of the values (0x80200000: a coordinate far beyond any screen, a size beyond the limit, a
// flag neither 0 nor 1, an impossible DPI).
const Junk kJunk[] = {
    {"String", REG_SZ, {'9', 0, '6', 0, 0, 0}},
    {"FourBinaryBytes", REG_BINARY, {0x60, 0, 0, 0}},
    {"Qword", REG_QWORD, {0x60, 0, 0, 0, 0, 0, 0, 0}},
    {"ShortDword", REG_DWORD, {0x60, 0}},
    {"LongDword", REG_DWORD, {0x60, 0, 0, 0, 0}},
    {"DwordBigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0x60}},
    {"OutOfRange", REG_DWORD, {0x00, 0x00, 0x20, 0x80}},
};

void PrintTo(const Junk& junk, std::ostream* stream) { *stream << junk.name; }

// Expects a first start: the first-start rectangle, shown, neither minimized nor maximized.
void ExpectFirstStart() {
  ShownTorquenix torquenix;
  ASSERT_NE(torquenix.Window(), nullptr) << "no window shown";
  EXPECT_RECT_EQ(OuterRectOf(torquenix.Window()), kFirstStartRect);
  EXPECT_FALSE(IsIconic(torquenix.Window()));
  EXPECT_FALSE(IsZoomed(torquenix.Window()));
}

class StoredJunkTest : public testing::TestWithParam<Junk> {
 protected:
  StoredPlacement stored_;
};

TEST_P(StoredJunkTest, InEveryValueMeansAFirstStart) {
  for (const wchar_t* name : kValueNames) {
    ASSERT_TRUE(stored_.Write(name, GetParam().type, GetParam().data));
  }
  ExpectFirstStart();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredJunkTest, testing::ValuesIn(kJunk),
                         [](const testing::TestParamInfo<Junk>& info) { return info.param.name; });

TEST_F(WindowPlacementTest, JunkInAnyOneValueMeansAFirstStart) {
  // The valid placement comes back, so that a first start afterwards shows the junk was what counted.
  WriteValidPlacement(stored_);
  {
    ShownTorquenix torquenix;
    ASSERT_NE(torquenix.Window(), nullptr);
    EXPECT_RECT_EQ(OuterRectOf(torquenix.Window()), (RECT{150, 120, 1050, 760}));
  }
  for (size_t index = 0; index < std::size(kValueNames); ++index) {
    SCOPED_TRACE(testing::PrintToString(kValueNames[index]));
    WriteValidPlacement(stored_);
    const Junk& junk = kJunk[index % std::size(kJunk)];
    ASSERT_TRUE(stored_.Write(kValueNames[index], junk.type, junk.data));
    ExpectFirstStart();
  }
}

TEST_F(WindowPlacementTest, AMissingValueMeansAFirstStart) {
  WriteValidPlacement(stored_);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TORQUENIX\\Window", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"Height"), ERROR_SUCCESS);
  RegCloseKey(key);
  ExpectFirstStart();
}

// --- A large screen, then a small one ---------------------------------------------------------------
// Run by placement_screens.sh, each step on an X screen of its size, with the same Wine prefix.

constexpr RECT kOnTheLargeScreen{2200, 1500, 2840, 1980};

TEST(PlacementAcrossScreensTest, SaveOnTheLargeScreen) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 3000);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 2000);
  StoredPlacement::Remove();
  ShownTorquenix torquenix;
  ASSERT_NE(torquenix.Window(), nullptr);
  ASSERT_TRUE(MoveTo(torquenix.Window(), kOnTheLargeScreen));
  EXPECT_RECT_EQ(OuterRectOf(torquenix.Window()), kOnTheLargeScreen);
  CloseWithYes(torquenix);
}

TEST(PlacementAcrossScreensTest, StartOnTheSmallScreen) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  ShownTorquenix torquenix;
  StoredPlacement::Remove();
  ASSERT_NE(torquenix.Window(), nullptr);
  const RECT rect = OuterRectOf(torquenix.Window());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(torquenix.Window(), MONITOR_DEFAULTTONEAREST), &monitor));
  RECT inside{};
  IntersectRect(&inside, &rect, &monitor.rcWork);
  EXPECT_RECT_EQ(inside, rect) << "not wholly inside the work area " << Describe(monitor.rcWork);
  // The same 640 x 480, moved just enough: its right and bottom edges on the work area's.
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_EQ(rect.bottom - rect.top, 480);
  EXPECT_EQ(rect.right, monitor.rcWork.right);
  EXPECT_EQ(rect.bottom, monitor.rcWork.bottom);
}

}  // namespace
