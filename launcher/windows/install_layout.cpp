#include "install_layout.h"

#include <base_win/win32_owners.h>
#include <bcrypt.h>
#include <torquenix/shared_names.h>

#include <string>
#include <system_error>
#include <vector>

namespace torquenix::install {

namespace {

// Per user session: every program of one user that changes the state file takes it.
constexpr wchar_t kStateLockName[] = L"Local\\TORQUENIX-install-state";
// The holders do a few file operations each; one that holds it longer hangs.
constexpr DWORD kStateLockWaitMs = 30000;
constexpr wchar_t kTemporarySuffix[] = L".new";
// Long enough for any path the system hands out, extended-length ones included.
constexpr DWORD kPathCapacity = 32768;
constexpr DWORD kReadChunk = 1 << 16;

std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

struct HashAlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};

}  // namespace

std::filesystem::path BuildFolder(const std::filesystem::path& root, std::string_view build) {
  return root / (std::wstring(kBuildFolderPrefix) + Wide(build));
}

std::filesystem::path StageFolder(const std::filesystem::path& root, std::string_view build) {
  return root / (std::wstring(kStageFolderPrefix) + Wide(build));
}

std::filesystem::path StateFilePath(const std::filesystem::path& root) { return root / kInstallStateFileName; }

std::optional<InstallState> ReadInstallState(const std::filesystem::path& root) {
  const UniqueFileHandle file(CreateFileW(StateFilePath(root).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  // One byte more than a state file may hold, to tell a file that is too long.
  std::string text(kMaxStateFileBytes + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) return std::nullopt;
  text.resize(read);
  return ParseInstallState(text);
}

bool WriteInstallState(const std::filesystem::path& root, const InstallState& state) {
  const std::filesystem::path target = StateFilePath(root);
  const std::filesystem::path temporary = target.native() + kTemporarySuffix;
  const std::string text = FormatInstallState(state);
  {
    const UniqueFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      return false;
    }
  }
  return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

InstallStateLock::InstallStateLock() : mutex_(CreateMutexW(nullptr, FALSE, kStateLockName)) {
  if (mutex_ == nullptr) return;
  const DWORD waited = WaitForSingleObject(mutex_, kStateLockWaitMs);
  // An abandoned lock is held all the same: its holder died between two whole-file steps.
  held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

InstallStateLock::~InstallStateLock() {
  if (held_) ReleaseMutex(mutex_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool RemoveFolderWhole(const std::filesystem::path& root, const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return true;
  const std::filesystem::path trash =
      root / (std::wstring(kTrashFolderPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64()) + L"-" + folder.filename().native());
  if (!MoveFileExW(folder.c_str(), trash.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  std::filesystem::remove_all(trash, error);
  return true;
}

void RemoveLeftovers(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::wstring name = entry.path().filename().native();
    std::error_code ignored;
    if (entry.is_directory(ignored) && (StartsWith(name, kStageFolderPrefix) || StartsWith(name, kTrashFolderPrefix))) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  std::filesystem::remove(StateFilePath(root).native() + kTemporarySuffix, error);
}

void RemoveOtherBuilds(const std::filesystem::path& root, const InstallState& state) {
  std::error_code error;
  std::vector<std::filesystem::path> others;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::wstring name = entry.path().filename().native();
    std::error_code ignored;
    if (!entry.is_directory(ignored) || !StartsWith(name, kBuildFolderPrefix)) continue;
    if (entry.path() == BuildFolder(root, state.current)) continue;
    if (state.previous && entry.path() == BuildFolder(root, *state.previous)) continue;
    others.push_back(entry.path());
  }
  for (const std::filesystem::path& folder : others) RemoveFolderWhole(root, folder);
}

std::optional<FileDigest> DigestFile(const std::filesystem::path& path, bool flush) {
  const DWORD access = GENERIC_READ | (flush ? GENERIC_WRITE : 0);
  const UniqueFileHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::nullopt;
  if (flush && !FlushFileBuffers(file.get())) return std::nullopt;
  BCRYPT_ALG_HANDLE algorithm_handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm_handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  const std::unique_ptr<void, HashAlgorithmCloser> algorithm(algorithm_handle);
  BCRYPT_HASH_HANDLE hash_handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &hash_handle, nullptr, 0, nullptr, 0, 0))) return std::nullopt;
  const std::unique_ptr<void, HashCloser> hash(hash_handle);
  FileDigest digest;
  std::vector<UCHAR> chunk(kReadChunk);
  while (true) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk.data(), kReadChunk, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), chunk.data(), read, 0))) return std::nullopt;
    digest.size += read;
  }
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.sha256.data(), static_cast<ULONG>(digest.sha256.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

std::optional<std::filesystem::path> InstallRootOf(const std::filesystem::path& program, std::string_view build) {
  const std::filesystem::path folder = program.parent_path();
  if (folder.filename() != BuildFolder({}, build).filename()) return std::nullopt;
  const std::filesystem::path root = folder.parent_path();
  std::error_code error;
  if (!std::filesystem::is_regular_file(StateFilePath(root), error)) return std::nullopt;
  return root;
}

std::filesystem::path ThisProgram() {
  std::wstring path(kPathCapacity, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), kPathCapacity));
  return path;
}

}  // namespace torquenix::install
