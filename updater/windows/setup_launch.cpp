#include "setup_launch.h"

#include <windows.h>

#include <vector>

namespace torquenix::update {

namespace {

std::optional<std::uint64_t> CreationTime(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

bool HashOpenFile(HANDLE file, std::uint64_t max_bytes, DownloadCheck& check) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    return false;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return false;
    }
    // A successful read of zero bytes is the end of the file. A file shorter than |max_bytes| also
    // returns true, so the caller must ask check.Finish() about the length.
    if (read == 0) {
      return true;
    }
    // Counted before the check is fed: with |max_bytes| 100 and a file of 150 bytes, the read
    // returns 150 and none of them reach the check.
    total += read;
    if (total > max_bytes || !check.Append(std::span<const std::uint8_t>(buffer.data(), read))) {
      return false;
    }
  }
}

UniqueFileHandle OpenSetupExclusively(const std::filesystem::path& file) {
  // Read sharing has to stay, since CreateProcessW opens the same file while this handle is held.
  return UniqueFileHandle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

std::wstring SetupArguments(bool restart) { return restart ? L"/S /UPDATE /RESTART" : L"/S /UPDATE"; }

SetupLaunch StartVerifiedSetup(const std::filesystem::path& file, std::uint64_t size, std::string_view sha256,
                               bool restart) {
  SetupLaunch launch;
  launch.held_file = OpenSetupExclusively(file);
  if (!launch.held_file) {
    launch.failure = "cannot open the setup (error " + std::to_string(GetLastError()) + ")";
    return launch;
  }
  DownloadCheck check(size, sha256);
  if (!HashOpenFile(launch.held_file.get(), size, check) || check.Finish() != DownloadOutcome::kComplete) {
    launch.failure = "the setup no longer matches the feed's size and SHA-256";
    launch.held_file.reset();
    return launch;
  }
  std::wstring command_line = L"\"" + file.wstring() + L"\" " + SetupArguments(restart);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(file.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      file.parent_path().c_str(), &startup, &process)) {
    launch.failure = "the system refused to start it (error " + std::to_string(GetLastError()) + ")";
    launch.held_file.reset();
    return launch;
  }
  // The setup runs on by itself; the program does not wait for it.
  const UniqueKernelHandle thread(process.hThread);
  const UniqueKernelHandle started(process.hProcess);
  if (const std::optional<std::uint64_t> created = CreationTime(started.get())) {
    launch.process = SetupProcess{process.dwProcessId, *created};
  }
  return launch;
}

bool SetupStillRuns(const SetupProcess& process) {
  if (process.id == 0) {
    return false;
  }
  const UniqueKernelHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
  DWORD exit_code = 0;
  return handle && CreationTime(handle.get()) == process.created && GetExitCodeProcess(handle.get(), &exit_code) &&
         exit_code == STILL_ACTIVE;
}

}  // namespace torquenix::update
