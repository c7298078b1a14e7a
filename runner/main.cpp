#include <flutter/project_description.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "debug_console.h"
#include "entrypoint_arguments.h"
#include "flutter_window.h"
#include "text_conversion.h"
#include "version.h"

namespace {

constexpr ScreenPoint kWindowOrigin{10, 10};
constexpr ScreenSize kWindowSize{1280, 720};
constexpr ScreenSize kMinimumWindowSize{400, 480};

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  // A console of the parent (a command prompt) serves as it is; a debugger without one gets a new one.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    AttachDebugConsole();
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  flutter::ProjectDescription project(L"data");
  project.set_dart_entrypoint_arguments(CollectEntrypointArguments());

  const std::string title = std::string(TORQUENIX_PRODUCT_NAME) + " " + TORQUENIX_VERSION;
  FlutterWindow window(project);
  if (!window.OpenHostWindow(WideFromNarrow(title), kWindowOrigin, kWindowSize, kMinimumWindowSize)) {
    return 1;
  }
  window.SetQuitWhenClosed(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  return 0;
}
