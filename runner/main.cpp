#include <base_win/win32_owners.h>
#include <flutter/project_description.h>
#include <torquenix/shared_names.h>
#include <torquenix/version.h>
#include <windows.h>

#include <string>

#include "debug_console.h"
#include "entrypoint_arguments.h"
#include "flutter_window.h"
#include "single_instance.h"
#include "start_forwarding.h"
#include "text_conversion.h"
#include "window_geometry.h"

namespace {

constexpr LogicalPoint kWindowOrigin{10, 10};
constexpr LogicalSize kWindowSize{1280, 720};
constexpr PhysicalSize kMinimumWindowSize{400, 480};

// Runs the thread's message loop until the quit message.
void RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // A console of the parent (a command prompt) serves as it is; a debugger without one gets a new one.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    AttachDebugConsole();
  }
  // Declared before the window, so that it goes after it: the window, the engine, the view and the
  // plugins may use COM until the last of them is destroyed.
  const ComApartment com;

  // A second copy hands its start to the running copy and brings its window forward, if it has one
  // yet, and ends.
  const SingleInstance instance(kSingleInstanceMutexName);
  if (!instance.IsFirstCopy()) {
    HandToRunningCopy(kWindowClassName, ThisStart());
    return 1;
  }

  flutter::ProjectDescription project(L"data");
  project.set_dart_entrypoint_arguments(CollectEntrypointArguments());
  const std::string title = std::string(TORQUENIX_PRODUCT_NAME) + " " + TORQUENIX_VERSION;

  // The window, its engine, the view and the plugins; the window shows itself at the engine's first
  // frame.
  FlutterWindow window(project);
  if (!window.OpenHostWindow(WideFromNarrow(title), kWindowOrigin, kWindowSize, kMinimumWindowSize)) {
    return 1;
  }
  window.SetQuitWhenClosed(true);

  RunMessageLoop();
  return 0;
}
