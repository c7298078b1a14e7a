// A second start of TORQUENIX.exe: it exits with code 1 without a window of its own and brings the
// running copy's window forward, but never a window of the same class in some other program. A copy
// that was ended without letting go of the mutex does not keep the next start out.
#include <base_win/win32_owners.h>
#include <gtest/gtest.h>
#include <torquenix/shared_names.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "dwm_call_log.h"
#include "support_files.h"
#include "torquenix_under_test.h"

namespace {

// Brings a visible window of the driver's own to the front, so that a second copy starts while another
// program has the foreground. The window lives as long as the driver: under Wine's X11 driver without a
// window manager, taking an activated window down stalls for seconds.
HWND BringDriverWindowToFront() {
  static const HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"torquenix_driver_foreground";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"driver", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200,
                           nullptr, nullptr, window_class.hInstance, nullptr);
  }();
  SetForegroundWindow(window);
  ProcessPendingMessages();
  return window;
}

// Brings the driver's window to the front until it has the foreground: a window that a test has just
// minimised may still be handing its activation over.
bool DriverWindowTakesTheForeground() {
  return WaitUntil([] {
    const HWND driver_window = BringDriverWindowToFront();
    return GetForegroundWindow() == driver_window;
  });
}

// A hidden window of the class that TORQUENIX.exe uses, in a process with another executable name (the
// driver), standing in for another program built on the same desktop shell. Raising it would show it.
class ForeignWindowOfTheClass {
 public:
  ForeignWindowOfTheClass() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, kWindowClass, L"another program", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                              nullptr, window_class.hInstance, nullptr);
  }
  ~ForeignWindowOfTheClass() {
    DestroyWindow(window_);
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  }

  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(SingleInstanceTest, SecondStartRestoresAndRaisesTheFirstWindowAndExitsWithOne) {
  DwmCallLog dwm_calls;
  ShownTorquenix first;
  ASSERT_TRUE(first.Started()) << "CreateProcessW failed, error " << first.StartError();
  const HWND first_window = first.Window();
  ASSERT_NE(first_window, nullptr);
  ShowWindow(first_window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(first_window));
  ASSERT_TRUE(DriverWindowTakesTheForeground());

  ChildProcess second(TorquenixCommandLine());
  ASSERT_TRUE(second.Started()) << "CreateProcessW failed, error " << second.StartError();
  EXPECT_EQ(second.WaitForExit(kPatienceMs), 1u);

  EXPECT_EQ(TopLevelWindows(0, kWindowClass), std::vector<HWND>{first_window});
  EXPECT_FALSE(IsIconic(first_window));
  EXPECT_TRUE(IsWindowVisible(first_window));
  EXPECT_EQ(GetForegroundWindow(), first_window);
  EXPECT_EQ(dwm_calls.Loads(), 2) << "both copies must have started for real";
}

TEST(SingleInstanceTest, WindowOfTheClassInAnotherProgramIsNotRaised) {
  ShownTorquenix first;
  ASSERT_TRUE(first.Started()) << "CreateProcessW failed, error " << first.StartError();
  const HWND first_window = first.Window();
  ASSERT_NE(first_window, nullptr);
  ShowWindow(first_window, SW_MINIMIZE);
  const ForeignWindowOfTheClass foreign;
  // The foreign window comes first among the windows of the class, so that taking the first one found
  // would pick it.
  ASSERT_EQ(FindWindowExW(nullptr, nullptr, kWindowClass, nullptr), foreign.Window());
  ASSERT_TRUE(DriverWindowTakesTheForeground());

  ChildProcess second(TorquenixCommandLine());
  ASSERT_TRUE(second.Started()) << "CreateProcessW failed, error " << second.StartError();
  EXPECT_EQ(second.WaitForExit(kPatienceMs), 1u);

  EXPECT_FALSE(IsWindowVisible(foreign.Window()));
  EXPECT_FALSE(IsIconic(first_window));
  EXPECT_EQ(GetForegroundWindow(), first_window);
}

// Another process with the mutex open, as any process has that waits for it or looks at it.
class MutexHolder {
 public:
  MutexHolder()
      : held_(CreateEventW(nullptr, TRUE, FALSE, kHeldEvent)),
        process_(BesideThisProgram(L"mutex_holder.exe") + L" " + kHeldEvent) {}

  // Once the holder has opened the mutex; false when it could not.
  bool Holds() const {
    return process_.Started() && WaitForSingleObject(held_.get(), kPatienceMs) == WAIT_OBJECT_0;
  }

 private:
  static constexpr wchar_t kHeldEvent[] = L"torquenix_test_mutex_held";
  UniqueKernelHandle held_;
  ChildProcess process_;
};

// Whether a process other than this one owns the mutex now; this process only looks, and owns nothing
// afterwards.
bool MutexIsOwnedElsewhere() {
  const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kSingleInstanceMutexName));
  if (!mutex) {
    return false;
  }
  const DWORD wait = WaitForSingleObject(mutex.get(), 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    ReleaseMutex(mutex.get());
  }
  return wait == WAIT_TIMEOUT;
}

// The copy that owned the mutex was ended (a crash, End task) while the holder kept the mutex open: the
// mutex is abandoned, and the next start owns it and is the first copy.
TEST(SingleInstanceTest, StartAfterTheFirstCopyWasEndedIsTheFirstCopy) {
  ShownTorquenix ended;
  ASSERT_NE(ended.Window(), nullptr);
  const MutexHolder holder;
  ASSERT_TRUE(holder.Holds());
  ASSERT_TRUE(ended.Terminate());

  ShownTorquenix next;
  ASSERT_TRUE(next.Started()) << "CreateProcessW failed, error " << next.StartError();
  EXPECT_NE(next.Window(), nullptr);
  EXPECT_EQ(next.WaitForExit(0), std::nullopt);
  EXPECT_TRUE(MutexIsOwnedElsewhere());
}

// Objects of the mutex's name that another process holds, each of which stops every start.
struct MutexNameHolder {
  const char* name;
  HANDLE (*create)();
  // The Win32 error of the start, which it tells the user in a message box; 0: a copy seems to run,
  // and the start ends without a word.
  DWORD error;
};

const MutexNameHolder kMutexNameHolders[] = {
    {"OwnedMutex", [] { return CreateMutexA(nullptr, TRUE, kSingleInstanceMutexName); }, 0},
    // The name taken by an object of another kind: the program cannot even create its mutex.
    {"EventOfTheName", [] { return CreateEventA(nullptr, TRUE, FALSE, kSingleInstanceMutexName); },
     ERROR_INVALID_HANDLE},
};

void PrintTo(const MutexNameHolder& holder, std::ostream* stream) { *stream << holder.name; }

class MutexNameHolderTest : public testing::TestWithParam<MutexNameHolder> {};

TEST_P(MutexNameHolderTest, EveryStartExitsWithOneAndOpensNoWindow) {
  const UniqueKernelHandle holder(GetParam().create());
  ASSERT_TRUE(holder);
  // The foreign window shows that nothing is raised when no copy of the program has a window.
  const ForeignWindowOfTheClass foreign;
  DwmCallLog dwm_calls;
  const SupportFiles support_files;
  for (int start = 0; start < 2; ++start) {
    ChildProcess torquenix(TorquenixCommandLine());
    ASSERT_TRUE(torquenix.Started()) << "CreateProcessW failed, error " << torquenix.StartError();
    if (GetParam().error != 0) {
      const HWND box = WaitForMessageBox(torquenix.Id());
      ASSERT_NE(box, nullptr) << "start " << start;
      EXPECT_EQ(TitleOf(box), L"TORQUENIX");
      EXPECT_EQ(MessageBoxText(box),
                L"O TORQUENIX não pôde verificar se já está aberto: o sistema recusou o controle que impede duas "
                L"cópias abertas ao mesmo tempo. Reinicie o computador e abra o TORQUENIX de novo.\n\nMensagem do "
                L"sistema (erro " +
                    std::to_wstring(GetParam().error) + L"): " + SystemText(GetParam().error));
      EXPECT_TRUE(PressReturnIn(box));
    }
    EXPECT_EQ(torquenix.WaitForExit(kPatienceMs), 1u) << "start " << start;
  }
  const std::string log = support_files.LogText();
  const std::string failure = "start failed: taking the single-instance mutex: error " + std::to_string(GetParam().error);
  EXPECT_EQ(log.find(failure) != std::string::npos, GetParam().error != 0) << log;
  EXPECT_EQ(TopLevelWindows(0, kWindowClass), std::vector<HWND>{foreign.Window()});
  EXPECT_FALSE(IsWindowVisible(foreign.Window()));
  EXPECT_NE(GetForegroundWindow(), foreign.Window());
  EXPECT_EQ(dwm_calls.Loads(), 2);
  EXPECT_TRUE(dwm_calls.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Holders, MutexNameHolderTest, testing::ValuesIn(kMutexNameHolders),
                         [](const testing::TestParamInfo<MutexNameHolder>& info) { return info.param.name; });

}  // namespace
