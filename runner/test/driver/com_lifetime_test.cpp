// COM stays initialised on TORQUENIX.exe's thread until everything its window owns is gone. Into one
// record, in order: the stand-ins for the ten outside plugin libraries (which on Windows would use COM
// up to their end) write a line when the engine destroys them, with the apartment of the destroying
// thread, and the dwmapi.dll double writes a line at each call of the program's code to
// CoUninitialize. The apartment alone cannot tell: the system's input method support keeps COM of
// its own on a thread with windows, also under Wine, so the order of the lines is what shows.
#include <gtest/gtest.h>
#include <test_support/scoped_variable.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "theme_setting.h"
#include "torquenix_under_test.h"

namespace {

struct EndCase {
  const char* name;
  // Ends the program whose window is |window|.
  void (*end)(HWND window, DWORD process_id);
};

const EndCase kEndCases[] = {
    // The window goes first, and with it the engine and the plugins; then the message loop ends.
    {"ConfirmedClose",
     [](HWND window, DWORD process_id) {
       const HWND box = RequestClose(window, process_id);
       ASSERT_NE(box, nullptr);
       AnswerBox(box, IDYES);
     }},
    // The message loop ends first, with the window and everything it owns still there: a quit message
    // that some code on the thread posted.
    {"QuitMessageWhileTheWindowIsOpen",
     [](HWND window, DWORD) {
       ASSERT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0));
     }},
};

void PrintTo(const EndCase& test_case, std::ostream* stream) { *stream << test_case.name; }

bool IsPluginDestruction(const std::string& line) { return line.find(" destroyed com=") != std::string::npos; }

class ComLifetimeTest : public testing::TestWithParam<EndCase> {};

TEST_P(ComLifetimeTest, PluginsAreDestroyedInTheApartmentBeforeTheProgramUninitialisesCom) {
  // A stored theme value makes the program call the double, which then starts watching.
  ThemeSetting theme;
  theme.SetDword(1);
  const DwmCallLog record;
  const ScopedVariable plugin_record(L"STANDIN_PLUGIN_LOG", record.Path());
  ShownTorquenix torquenix;
  ASSERT_NE(torquenix.Window(), nullptr);
  GetParam().end(torquenix.Window(), torquenix.Id());
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(torquenix.WaitForExit(kPatienceMs), 0u);

  const std::vector<std::string> lines = record.Lines();
  std::vector<std::string> destructions;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(destructions), IsPluginDestruction);
  EXPECT_EQ(destructions.size(), 10u);
  // Each library's own line: ten channels, none empty.
  std::set<std::string> channels;
  for (const std::string& line : destructions) {
    EXPECT_TRUE(line.ends_with(" destroyed com=sta")) << line;
    channels.insert(line.substr(0, line.find(" destroyed com=")));
  }
  EXPECT_EQ(channels.size(), 10u);
  EXPECT_FALSE(channels.contains(""));
  // Once, after the last plugin.
  ASSERT_EQ(std::count(lines.begin(), lines.end(), "CoUninitialize"), 1);
  const auto uninitialised = std::find(lines.begin(), lines.end(), "CoUninitialize");
  EXPECT_EQ(std::count_if(uninitialised, lines.end(), IsPluginDestruction), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ComLifetimeTest, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
