// What the setup program does that NSIS cannot do soundly by itself: check a build's files against
// the setup's own list of sizes and SHA-256 after flushing them to disk, make the checked folder the
// build's in one rename, switch the current build in one replacement of the state file, put the
// launcher in place, and take away what is no longer used, each folder whole or not at all. The setup
// extracts it into its plug-ins folder and runs it; it is not installed.
//
//   setup_helper prepare ROOT BUILD LIST   0: write the build into stage-BUILD; 10: app-BUILD is already whole
//   setup_helper commit ROOT BUILD LIST    stage-BUILD checked, then renamed to app-BUILD
//   setup_helper switch ROOT BUILD         BUILD made current; the launcher put at ROOT's top
//   setup_helper tidy ROOT                 builds no longer kept, half-done folders, a flat copy's files
//
// Exit codes: those of the setup (README, "Setup program for Windows"), and 10 above.
//
// The first switch over a copy from before build folders (one flat folder, its installed-files.txt)
// first copies that copy whole into a build folder of its own, the way back while the new build is on
// probation; tidy takes the flat files away once the launcher has taken the old program's place.

#include <base_win/file_version.h>
#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <torquenix/shared_names.h>
#include <torquenix/version.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "install_layout.h"
#include "install_state.h"

namespace {

namespace install = torquenix::install;

constexpr int kExitDone = 0;
constexpr int kExitProgramRunning = 2;
constexpr int kExitNotWhole = 3;
constexpr int kExitNotSwitched = 4;
constexpr int kExitUsage = 5;
constexpr int kExitAlreadyWhole = 10;

constexpr wchar_t kProgramFile[] = L"" TORQUENIX_PRODUCT_NAME L".exe";
// The installed file list of a copy from before build folders, in the install folder (UTF-16LE, one
// path a line, folders after their files ending in a backslash).
constexpr wchar_t kFlatFileList[] = L"installed-files.txt";
// The setup's own list is ours, but bounded all the same.
constexpr std::uintmax_t kMaxListBytes = 1 << 20;
// A launcher being started holds its file for a moment: tries, and the pause between them.
constexpr int kLauncherTries = 20;
constexpr DWORD kLauncherRetryMs = 250;
// A file that cannot be opened yet: tries, and the pause between them (ten seconds in all).
constexpr int kUnopenableTries = 40;
constexpr DWORD kUnopenableRetryMs = 250;
// The test-only pause before a stage is checked: how long it waits to be told to go on.
constexpr DWORD kHoldWaitMs = 120000;
constexpr DWORD kPollMs = 100;

using FileList = std::map<std::filesystem::path, install::FileDigest>;

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxListBytes) return std::nullopt;
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != size) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// The setup's list: "SHA256 SIZE PATH" a line, the path relative with backslashes.
std::optional<FileList> ReadFileList(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  FileList list;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (first != 64 || second == std::string::npos) return std::nullopt;
    install::FileDigest digest;
    for (std::size_t i = 0; i < 32; ++i) {
      const std::optional<std::uint8_t> high = HexDigit(line[2 * i]), low = HexDigit(line[2 * i + 1]);
      if (!high || !low) return std::nullopt;
      digest.sha256[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    const std::string size = line.substr(first + 1, second - first - 1);
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos || size.size() > 15) {
      return std::nullopt;
    }
    digest.size = std::stoull(size);
    const std::optional<std::wstring> relative = Utf16FromUtf8(line.substr(second + 1));
    if (!relative || relative->empty() || relative->find(L"..") != std::wstring::npos || (*relative)[0] == L'\\' ||
        relative->find(L':') != std::wstring::npos) {
      return std::nullopt;
    }
    list[std::filesystem::path(*relative).lexically_normal()] = digest;
  }
  if (list.empty()) return std::nullopt;
  return list;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// True when |folder| holds exactly the files of |list|, each of its size and SHA-256 (flushed to disk
// first with |flush|), and nothing else.
bool IsWhole(const std::filesystem::path& folder, const FileList& list, bool flush) {
  for (const auto& [relative, expected] : list) {
    std::optional<install::FileDigest> found = install::DigestFile(folder / relative, flush);
    // A file another program holds for a moment (a scanner reading each new file as it is written)
    // cannot be opened for flushing: tried again for a while; a file of other bytes fails at once.
    for (int attempt = 1; !found && attempt < kUnopenableTries && Exists(folder / relative); ++attempt) {
      Sleep(kUnopenableRetryMs);
      found = install::DigestFile(folder / relative, flush);
    }
    if (!found || found->size != expected.size || found->sha256 != expected.sha256) {
      fwprintf(stderr, L"not as listed: %ls\n", relative.c_str());
      return false;
    }
  }
  std::error_code error;
  std::size_t files = 0;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_directory(ignored)) continue;
    ++files;
    if (list.count(entry->path().lexically_relative(folder).lexically_normal()) == 0) {
      fwprintf(stderr, L"not listed: %ls\n", entry->path().c_str());
      return false;
    }
  }
  return !error && files == list.size();
}

// Test-only: with TORQUENIX_SETUP_TEST_HOLD naming a folder, the stage waits there, written but not
// yet checked, until the test has done its part (it writes "held", then waits for "go").
void HoldIfAsked() {
  std::wstring folder(32768, L'\0');
  folder.resize(GetEnvironmentVariableW(L"TORQUENIX_SETUP_TEST_HOLD", folder.data(), static_cast<DWORD>(folder.size())));
  if (folder.empty()) return;
  const std::filesystem::path hold(folder);
  { const UniqueFileHandle held(CreateFileW((hold / L"held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)); }
  for (DWORD waited = 0; waited < kHoldWaitMs && !Exists(hold / L"go"); waited += kPollMs) Sleep(kPollMs);
}

int Prepare(const std::filesystem::path& root, const std::string& build, const FileList& list) {
  install::RemoveLeftovers(root);
  const std::filesystem::path folder = install::BuildFolder(root, build);
  if (!Exists(folder)) return kExitDone;
  if (IsWhole(folder, list, false)) return kExitAlreadyWhole;
  // A folder of this build that is not what this setup installs (changed by hand, or damaged) is
  // written again beside it; commit puts the new one in its place.
  return kExitDone;
}

int Commit(const std::filesystem::path& root, const std::string& build, const FileList& list) {
  HoldIfAsked();
  const std::filesystem::path stage = install::StageFolder(root, build);
  if (!IsWhole(stage, list, true)) {
    install::RemoveFolderWhole(root, stage);
    return kExitNotWhole;
  }
  const std::filesystem::path folder = install::BuildFolder(root, build);
  if (!install::RemoveFolderWhole(root, folder)) return kExitNotSwitched;
  return MoveFileExW(stage.c_str(), folder.c_str(), MOVEFILE_WRITE_THROUGH) ? kExitDone : kExitNotSwitched;
}

// Puts |source| at |target| in one replacement, unless it is there already. A launcher being started
// holds its file: tried again for a moment, then left for a later run.
bool PlaceLauncher(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::optional<install::FileDigest> wanted = install::DigestFile(source, false);
  if (!wanted) return false;
  const std::optional<install::FileDigest> there = install::DigestFile(target, false);
  if (there && there->size == wanted->size && there->sha256 == wanted->sha256) return true;
  const std::filesystem::path temporary = target.native() + L".new";
  if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) return false;
  const std::optional<install::FileDigest> copied = install::DigestFile(temporary, true);
  if (!copied || copied->size != wanted->size || copied->sha256 != wanted->sha256) return false;
  for (int attempt = 0; attempt < kLauncherTries; ++attempt) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    Sleep(kLauncherRetryMs);
  }
  DeleteFileW(temporary.c_str());
  return false;
}

// The lines of a flat copy's file list that name its own files and folders (a folder's ends in a
// backslash), never the launcher's place or the layout's names; nullopt without a readable list.
std::optional<std::vector<std::wstring>> FlatListEntries(const std::filesystem::path& root) {
  const std::optional<std::string> bytes = ReadSmallFile(root / kFlatFileList);
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  std::wstring text(bytes->size() / 2, L'\0');
  memcpy(text.data(), bytes->data(), bytes->size());
  std::vector<std::wstring> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
    if (line.empty() || line.find(L"..") != std::wstring::npos || line.find(L':') != std::wstring::npos ||
        line[0] == L'\\' || line.compare(0, wcslen(kBuildFolderPrefix), kBuildFolderPrefix) == 0 ||
        line.compare(0, wcslen(kStageFolderPrefix), kStageFolderPrefix) == 0 ||
        line.compare(0, wcslen(kTrashFolderPrefix), kTrashFolderPrefix) == 0 ||
        line.compare(0, wcslen(kLauncherFolderName), kLauncherFolderName) == 0) {
      continue;
    }
    entries.push_back(line);
  }
  return entries;
}

// A flat copy's build, copied whole into a build folder of its own before the first switch, so that
// the launcher can go back to it while the new build is on probation: each listed file copied into a
// stage, flushed and checked against its original by size and SHA-256, then the stage renamed. The
// flat copy itself is not touched. Its build, or nullopt when it could not be copied whole (the
// update then goes on without a way back).
std::optional<std::string> AdoptFlatCopy(const std::filesystem::path& root, const std::string& new_build) {
  const std::optional<std::vector<std::wstring>> entries = FlatListEntries(root);
  const std::string old = FixedFileVersion(root / kProgramFile);
  if (!entries || !install::IsBuildName(old) || old == new_build) return std::nullopt;
  const std::filesystem::path stage = install::StageFolder(root, old);
  const std::filesystem::path folder = install::BuildFolder(root, old);
  if (!install::RemoveFolderWhole(root, stage) || !install::RemoveFolderWhole(root, folder)) return std::nullopt;
  bool whole = true;
  for (const std::wstring& line : *entries) {
    if (line.back() == L'\\') continue;
    std::error_code error;
    std::filesystem::create_directories((stage / line).parent_path(), error);
    const std::optional<install::FileDigest> original = install::DigestFile(root / line, false);
    if (error || !original || !CopyFileW((root / line).c_str(), (stage / line).c_str(), TRUE)) {
      whole = false;
      break;
    }
    const std::optional<install::FileDigest> copy = install::DigestFile(stage / line, true);
    if (!copy || copy->size != original->size || copy->sha256 != original->sha256) {
      whole = false;
      break;
    }
  }
  if (!whole || !Exists(stage / kProgramFile) || !MoveFileExW(stage.c_str(), folder.c_str(), MOVEFILE_WRITE_THROUGH)) {
    install::RemoveFolderWhole(root, stage);
    return std::nullopt;
  }
  return old;
}

int Switch(const std::filesystem::path& root, const std::string& build) {
  const std::filesystem::path folder = install::BuildFolder(root, build);
  if (!Exists(folder / kProgramFile)) return kExitNotSwitched;
  {
    const install::InstallStateLock lock;
    if (!lock.held()) return kExitNotSwitched;
    std::optional<install::InstallState> before = install::ReadInstallState(root);
    // The first update of a flat copy: that copy, as a build folder, is the way back.
    if (!before && Exists(root / kFlatFileList)) {
      if (const std::optional<std::string> old = AdoptFlatCopy(root, build)) {
        before = install::InstallState{*old, std::nullopt, 0, true, {}, std::nullopt};
      }
    }
    const install::InstallState next = install::SwitchedTo(
        before, build, [&root](const std::string& other) { return Exists(install::BuildFolder(root, other) / kProgramFile); });
    if (!install::WriteInstallState(root, next)) return kExitNotSwitched;
  }
  // A copy from before build folders runs its program from the top: until the launcher replaces it
  // there, that copy stays as it was, whole. A launcher already there reads the new state as it is.
  const bool flat = Exists(root / kFlatFileList);
  if (!PlaceLauncher(folder / kLauncherFolderName / kProgramFile, root / kProgramFile) && flat) {
    return kExitProgramRunning;
  }
  return kExitDone;
}

// The files a copy from before build folders listed, now that the launcher has taken its place: each
// file, then each folder if empty; the list goes once nothing it names is left.
void RemoveFlatCopy(const std::filesystem::path& root) {
  const std::optional<std::vector<std::wstring>> entries = FlatListEntries(root);
  if (!entries) return;
  bool left = false;
  for (const std::wstring& line : *entries) {
    if (_wcsicmp(line.c_str(), kProgramFile) == 0) continue;
    const std::filesystem::path path = root / line;
    const bool folder = line.back() == L'\\';
    const bool removed = folder ? (RemoveDirectoryW(path.c_str()) || !Exists(path)) : (DeleteFileW(path.c_str()) || !Exists(path));
    if (!removed && !folder) left = true;
  }
  if (!left) DeleteFileW((root / kFlatFileList).c_str());
}

int Tidy(const std::filesystem::path& root) {
  const install::InstallStateLock lock;
  if (!lock.held()) return kExitDone;
  const std::optional<install::InstallState> state = install::ReadInstallState(root);
  if (!state) return kExitDone;
  if (Exists(root / kFlatFileList)) {
    const std::optional<install::FileDigest> top = install::DigestFile(root / kProgramFile, false);
    const std::optional<install::FileDigest> launcher =
        install::DigestFile(install::BuildFolder(root, state->current) / kLauncherFolderName / kProgramFile, false);
    // Only once the launcher has taken the old program's place.
    if (top && launcher && top->sha256 == launcher->sha256) RemoveFlatCopy(root);
  }
  install::RemoveOtherBuilds(root, *state);
  install::RemoveLeftovers(root);
  return kExitDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  if (arguments.size() < 2) return kExitUsage;
  const std::filesystem::path root = arguments[1];
  if (arguments[0] == L"tidy" && arguments.size() == 2) return Tidy(root);
  if (arguments.size() < 3) return kExitUsage;
  const std::string build = Utf8FromUtf16(arguments[2]).value_or("");
  if (!install::IsBuildName(build)) return kExitUsage;
  if (arguments[0] == L"switch" && arguments.size() == 3) return Switch(root, build);
  if (arguments.size() != 4) return kExitUsage;
  const std::optional<FileList> list = ReadFileList(arguments[3]);
  if (!list) return kExitUsage;
  if (arguments[0] == L"prepare") return Prepare(root, build, *list);
  if (arguments[0] == L"commit") return Commit(root, build, *list);
  return kExitUsage;
}
