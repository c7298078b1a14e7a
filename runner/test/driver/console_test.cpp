// TORQUENIX.exe joins the console of the program that started it; under a debugger with no console to
// join it opens one of its own, to which standard output and error then go.
#include <base_win/win32_owners.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "desktop_windows.h"
#include "torquenix_under_test.h"

namespace {

std::vector<DWORD> ProcessesOfOurConsole() {
  std::vector<DWORD> processes(64);
  processes.resize(GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())));
  return processes;
}

bool Contains(const std::vector<DWORD>& processes, DWORD process_id) {
  for (const DWORD process : processes) {
    if (process == process_id) {
      return true;
    }
  }
  return false;
}

// The text of the console the driver is attached to, row after row.
std::wstring ConsoleText() {
  const UniqueFileHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                            nullptr));
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (!output || !GetConsoleScreenBufferInfo(output.get(), &buffer)) {
    return {};
  }
  std::wstring text(static_cast<size_t>(buffer.dwSize.X) * buffer.dwSize.Y, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output.get(), text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
  text.resize(read);
  return text;
}

// Leaves the driver without a console for the test. Afterwards it leaves whatever console the test
// attached, and puts back the standard handles, which joining a console replaces: programs started
// later would otherwise inherit handles of a console that is gone.
class WithoutConsole {
 public:
  WithoutConsole()
      : standard_handles_{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE)} {
    FreeConsole();
  }
  ~WithoutConsole() {
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, standard_handles_[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, standard_handles_[1]);
    SetStdHandle(STD_ERROR_HANDLE, standard_handles_[2]);
  }

 private:
  HANDLE standard_handles_[3];
};

TEST(ConsoleTest, StartedFromAConsoleTheProgramJoinsIt) {
  const WithoutConsole clean;
  ASSERT_TRUE(AllocConsole());
  // Wine hands its console to a GUI program too; Windows does not, and the program has to ask for it.
  ChildOptions detached;
  detached.creation_flags = DETACHED_PROCESS;
  ShownTorquenix torquenix(L"", detached);
  ASSERT_TRUE(torquenix.Started()) << "CreateProcessW failed, error " << torquenix.StartError();
  ASSERT_NE(torquenix.Window(), nullptr);
  EXPECT_TRUE(Contains(ProcessesOfOurConsole(), torquenix.Id()));
}

// Runs TORQUENIX.exe under this process as its debugger, on a thread of its own because the debug
// events go to the thread that started the program.
class DebuggedTorquenix {
 public:
  DebuggedTorquenix() {
    std::promise<DWORD> started;
    process_id_ = started.get_future();
    debugger_ = std::thread([this, started = std::move(started)]() mutable {
      ChildOptions debugged;
      debugged.creation_flags = DEBUG_ONLY_THIS_PROCESS;
      ChildProcess torquenix(TorquenixCommandLine(), debugged);
      started.set_value(torquenix.Id());
      if (torquenix.Started()) {
        HandleDebugEventsUntilExit();
      }
    });
    id_ = process_id_.get();
  }

  ~DebuggedTorquenix() {
    const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, id_));
    if (process) {
      TerminateProcess(process.get(), 0xdead);
    }
    debugger_.join();
  }

  DWORD Id() const { return id_; }

 private:
  static void HandleDebugEventsUntilExit() {
    for (;;) {
      DEBUG_EVENT event{};
      if (!WaitForDebugEvent(&event, kPatienceMs)) {
        return;
      }
      DWORD continuation = DBG_CONTINUE;
      // The image files' handles are the debugger's to close; null when the system gives none.
      if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
        const UniqueKernelHandle image(event.u.CreateProcessInfo.hFile);
      } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
        const UniqueKernelHandle library(event.u.LoadDll.hFile);
      } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                 event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
        continuation = DBG_EXCEPTION_NOT_HANDLED;
      }
      ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
      if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
        return;
      }
    }
  }

  std::future<DWORD> process_id_;
  std::thread debugger_;
  DWORD id_ = 0;
};

TEST(ConsoleTest, UnderADebuggerWithoutAConsoleTheProgramOpensItsOwn) {
  const WithoutConsole clean;
  const DebuggedTorquenix torquenix;
  ASSERT_NE(torquenix.Id(), 0u);
  ASSERT_NE(WaitForVisibleWindow(torquenix.Id(), kWindowClass), nullptr);
  ASSERT_TRUE(AttachConsole(torquenix.Id()));
  const std::vector<DWORD> processes = ProcessesOfOurConsole();
  EXPECT_TRUE(Contains(processes, torquenix.Id()));
  EXPECT_TRUE(Contains(processes, GetCurrentProcessId()));
}

TEST(ConsoleTest, DebugConsoleReceivesStandardOutputAndError) {
  const WithoutConsole clean;
  ChildProcess probe(BesideThisProgram(L"startup_probe.exe") + L" console");
  ASSERT_TRUE(probe.Started()) << "CreateProcessW failed, error " << probe.StartError();
  ASSERT_TRUE(WaitUntil([&] { return AttachConsole(probe.Id()) != FALSE; }));
  const std::vector<std::wstring> lines = {
      L"probe: C standard output",
      L"probe: C standard error",
      L"probe: C++ standard output",
      L"probe: C++ standard error",
  };
  std::wstring text;
  const bool all_written = WaitUntil([&] {
    text = ConsoleText();
    for (const std::wstring& line : lines) {
      if (text.find(line) == std::wstring::npos) {
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(all_written) << "console text: " << std::string(text.begin(), text.end());
}

}  // namespace
