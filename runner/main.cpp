#include <flutter/project_description.h>
#include <windows.h>

#include <string>

#include "com_apartment.h"
#include "debug_console.h"
#include "entrypoint_arguments.h"
#include "flutter_window.h"
#include "support_events.h"
#include "support_setup.h"
#include "text_conversion.h"
#include "version.h"

namespace {

constexpr ScreenPoint kWindowOrigin{10, 10};
constexpr ScreenSize kWindowSize{1280, 720};
constexpr ScreenSize kMinimumWindowSize{400, 480};

// The process's exit code, which the support log records last.
int Exit(int exit_code) {
  LogExit(exit_code);
  return exit_code;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  SetUpSupport(L"" TORQUENIX_PRODUCT_NAME, L"" TORQUENIX_VERSION_NUMBERS_TEXT);
  // A console of the parent (a command prompt) serves as it is; a debugger without one gets a new one.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    AttachDebugConsole();
  }
  // Declared before the window, so that it goes after it: the window, the engine, the view and the
  // plugins may use COM until the last of them is destroyed.
  const ComApartment com;

  flutter::ProjectDescription project(L"data");
  project.set_dart_entrypoint_arguments(CollectEntrypointArguments());
  LogStart(TORQUENIX_VERSION_NUMBERS_TEXT, project.dart_entrypoint_arguments().size());

  const std::string title = std::string(TORQUENIX_PRODUCT_NAME) + " " + TORQUENIX_VERSION;
  FlutterWindow window(project);
  if (!window.OpenHostWindow(WideFromNarrow(title), kWindowOrigin, kWindowSize, kMinimumWindowSize)) {
    return Exit(1);
  }
  window.SetQuitWhenClosed(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return Exit(0);
}
