#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <flutter/project_description.h>
#include <keys/update_keys.h>
#include <torquenix/shared_names.h>
#include <torquenix/version.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "application_files.h"
#include "build_probation.h"
#include "debug_console.h"
#include "entrypoint_arguments.h"
#include "flutter_window.h"
#include "single_instance.h"
#include "start_forwarding.h"
#include "start_failure.h"
#include "support_events.h"
#include "support_folder.h"
#include "support_setup.h"
#include "text_conversion.h"
#include "updater.h"
#include "window_geometry.h"

namespace {

constexpr LogicalPoint kWindowOrigin{10, 10};
constexpr LogicalSize kWindowSize{1280, 720};
constexpr PhysicalSize kMinimumWindowSize{400, 480};

// The title of the boxes that tell the user why the program cannot start.
constexpr wchar_t kProductName[] = L"" TORQUENIX_PRODUCT_NAME;

// The process's exit code, which the support log records last.
int Exit(int exit_code) {
  LogExit(exit_code);
  return exit_code;
}

// Tells the user why the window or its content could not be made: the window itself, a file of the
// installation that cannot be opened, or else the engine, which says no more than that it failed.
void ReportOpenFailure(const Win32Window& window, const flutter::ProjectDescription& project) {
  if (const DWORD error = window.WindowCreationError(); error != ERROR_SUCCESS) {
    ReportStartFailure(StartFailure::kWindow, error, L"", kProductName);
  } else if (const std::optional<UnopenableFile> file = FindUnopenableFile(
                 {project.aot_library_path(), project.icu_data_path(), project.assets_path()})) {
    ReportStartFailure(StartFailure::kApplicationFile, file->error, file->path, kProductName);
  } else {
    ReportStartFailure(StartFailure::kEngine, ERROR_SUCCESS, L"", kProductName);
  }
}

// The updater of this build: its version, the feed and keys compiled in, the user's updates folder.
torquenix::update::UpdaterSettings UpdaterSettingsOfThisBuild() {
  torquenix::update::UpdaterSettings settings;
  settings.running = torquenix::update::FileVersion::Parse(TORQUENIX_FILE_VERSION).value_or(torquenix::update::FileVersion{});
  settings.feed_url = Utf16FromUtf8Replacing(kUpdateFeedUrl);
  const auto keys = torquenix::update::CompiledInUpdateKeys();
  settings.keys.assign(keys.begin(), keys.end());
  if (const std::optional<std::filesystem::path> folder = ProductDataFolder(kProductName)) {
    settings.updates_folder = *folder / kUpdatesFolderName;
  }
  settings.user_agent = L"" TORQUENIX_PRODUCT_NAME L"/" TORQUENIX_FILE_VERSION;
  return settings;
}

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
  // First, so that everything after it is logged and a crash leaves a dump.
  SetUpSupport(kProductName, L"" TORQUENIX_FILE_VERSION);
  // A console of the parent (a command prompt) serves as it is; a debugger without one gets a new one.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    AttachDebugConsole();
  }
  // Declared before the window, so that it goes after it: the window, the engine, the view and the
  // plugins may use COM until the last of them is destroyed.
  const ComApartment com;

  flutter::ProjectDescription project(L"data");
  project.set_dart_entrypoint_arguments(CollectEntrypointArguments());
  LogStart(TORQUENIX_FILE_VERSION, project.dart_entrypoint_arguments().size());
  LogRollbackIfAny(TORQUENIX_FILE_VERSION);

  // A second copy hands its start to the running copy and brings its window forward, if it has one
  // yet, and ends. A guard that could not be taken at all, with no copy to hand to, is a start that
  // failed.
  const SingleInstance instance(kSingleInstanceMutexName);
  if (!instance.IsFirstCopy()) {
    if (!HandToRunningCopy(kWindowClassName, ThisStart()) && instance.Error() != ERROR_SUCCESS) {
      ReportStartFailure(StartFailure::kSingleInstanceGuard, instance.Error(), L"", kProductName);
    }
    return Exit(1);
  }

  const std::string title = std::string(TORQUENIX_PRODUCT_NAME) + " " + TORQUENIX_VERSION;

  // Declared before the window, which uses it: it goes after the window, and its last step (starting
  // a setup the user agreed to) comes once the window is gone.
  torquenix::update::Updater updater(UpdaterSettingsOfThisBuild());

  // The window, its engine, the view and the plugins; the window shows itself at the engine's first
  // frame.
  FlutterWindow window(project, &updater);
  // A build installed by the setup leaves probation at its first frame (the launcher's account).
  window.SetFirstFrameListener([] { NoteFirstFrame(TORQUENIX_FILE_VERSION); });
  if (!window.OpenHostWindow(WideFromNarrow(title), kWindowOrigin, kWindowSize, kMinimumWindowSize)) {
    ReportOpenFailure(window, project);
    return Exit(1);
  }
  window.SetQuitWhenClosed(true);

  RunMessageLoop();
  updater.FinishAtExit();
  return Exit(0);
}
