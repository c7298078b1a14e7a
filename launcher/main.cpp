// TORQUENIX.exe at the top of the install folder: the launcher that every way of starting the program
// goes through (the shortcuts, a pinned shortcut, "Open with", the setup's restart). It reads which
// build is current from the state file, keeps the account of a build on probation, starts that
// build's TORQUENIX.exe with this start's arguments, working folder and show state, and ends with
// that program's exit code once it has started (its message loop waiting for input) or ended. It
// imports system DLLs only, so that it never depends on a build's files, and it is stable: an older
// launcher starts newer builds.

#include <base_win/win32_owners.h>
#include <torquenix/shared_names.h>
#include <torquenix/version.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "install_layout.h"
#include "install_state.h"

namespace {

namespace install = torquenix::install;

constexpr wchar_t kProgramFile[] = L"" TORQUENIX_PRODUCT_NAME L".exe";
constexpr wchar_t kProductName[] = L"" TORQUENIX_PRODUCT_NAME;
// How long the launcher waits for the started program to be ready for input or to end, before it ends
// by itself (the program runs on either way): a start under load can take this long.
constexpr DWORD kReadyWaitMs = 60000;
// Ended without a build to start, or the build could not be started.
constexpr int kExitNotStarted = 1;

// The command line after the program's own name, as this process got it.
std::wstring ArgumentsTail() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
    if (*line == L'"') quoted = !quoted;
    ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

bool CopyRunning() {
  const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, kSingleInstanceMutexName));
  // A mutex this user may not open (a copy started as administrator) exists all the same.
  return mutex != nullptr || GetLastError() == ERROR_ACCESS_DENIED;
}

bool ProgramExists(const std::filesystem::path& root, const std::string& build) {
  std::error_code error;
  return std::filesystem::is_regular_file(install::BuildFolder(root, build) / kProgramFile, error);
}

// The newest build folder holding the program: what starts when the state file is missing or
// unreadable (every app-* folder is whole).
std::optional<std::string> NewestBuild(const std::filesystem::path& root) {
  std::optional<std::string> newest;
  std::error_code error;
  const std::wstring prefix = kBuildFolderPrefix;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::wstring name = entry.path().filename().native();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string build;
    for (const wchar_t c : name.substr(prefix.size())) build.push_back(c < 128 ? static_cast<char>(c) : '?');
    if (install::IsBuildName(build) && ProgramExists(root, build) &&
        (!newest || install::CompareBuilds(build, *newest) > 0)) {
      newest = build;
    }
  }
  return newest;
}

// The build this start runs, with the probation account kept.
std::optional<std::string> ChooseBuild(const std::filesystem::path& root, bool copy_running) {
  const install::InstallStateLock lock;
  const std::optional<install::InstallState> state = install::ReadInstallState(root);
  if (!state) return NewestBuild(root);
  const bool previous_exists = state->previous && ProgramExists(root, *state->previous);
  const install::LaunchPlan plan = install::PlanLaunch(*state, copy_running, previous_exists);
  if (plan.next && lock.held()) install::WriteInstallState(root, *plan.next);
  if (ProgramExists(root, plan.build)) return plan.build;
  if (state->previous && previous_exists) return state->previous;
  return NewestBuild(root);
}

// Once the current build has passed probation, the build before it and whatever earlier runs left
// half done go; a folder still in use stays whole for a later start. Nothing while a setup runs: its
// stage and its new build's folder are not current yet, and it tidies up itself.
void Tidy(const std::filesystem::path& root) {
  if (const UniqueKernelHandle setup(OpenMutexW(SYNCHRONIZE, FALSE, kSetupRunningMutexName));
      setup || GetLastError() == ERROR_ACCESS_DENIED) {
    return;
  }
  const install::InstallStateLock lock;
  if (!lock.held()) return;
  std::optional<install::InstallState> state = install::ReadInstallState(root);
  if (!state) return;
  if (const std::optional<install::InstallState> next = install::AfterProbation(*state)) {
    if (!install::WriteInstallState(root, *next)) return;
    state = next;
  }
  install::RemoveOtherBuilds(root, *state);
  install::RemoveLeftovers(root);
}

int Fail(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), kProductName, MB_OK | MB_ICONERROR);
  return kExitNotStarted;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  const std::filesystem::path root = install::ThisProgram().parent_path();
  const bool copy_running = CopyRunning();
  const std::optional<std::string> build = ChooseBuild(root, copy_running);
  if (!build) return Fail(L"O TORQUENIX não está instalado por inteiro nesta pasta. Reinstale o TORQUENIX.");
  const std::filesystem::path program = install::BuildFolder(root, *build) / kProgramFile;

  std::wstring command_line = L"\"" + program.native() + L"\"";
  if (const std::wstring tail = ArgumentsTail(); !tail.empty()) command_line += L" " + tail;
  // The show state this start was asked for goes on to the program.
  STARTUPINFOW asked{};
  GetStartupInfoW(&asked);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = asked.dwFlags & STARTF_USESHOWWINDOW;
  startup.wShowWindow = asked.wShowWindow;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return Fail(L"O TORQUENIX não pôde ser iniciado. Reinstale o TORQUENIX.");
  }
  const UniqueKernelHandle process(started.hProcess);
  const UniqueKernelHandle thread(started.hThread);

  // A start that a running copy takes ends at once, and its exit code is this start's; a first copy is
  // started once it waits for input, or its exit code too when it ended before.
  if (copy_running) {
    WaitForSingleObject(process.get(), kReadyWaitMs);
  } else {
    WaitForInputIdle(process.get(), kReadyWaitMs);
  }
  int exit_code = 0;
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code)) exit_code = static_cast<int>(code);
  }
  Tidy(root);
  return exit_code;
}
