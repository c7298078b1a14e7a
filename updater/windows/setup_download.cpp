#include "setup_download.h"

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "core/download_check.h"
#include "setup_launch.h"
#include "support_events.h"
#include "update_folder.h"

namespace torquenix::update {

namespace {

constexpr std::chrono::milliseconds kProgressInterval{250};

}  // namespace

SetupDownloadOutcome DownloadSetup(HttpClient& http, const Manifest& manifest,
                                   const std::optional<std::filesystem::path>& updates_folder,
                                   const std::atomic<bool>& stopping,
                                   const std::function<void(std::uint64_t received)>& progress) {
  const std::string build = manifest.build.ToString();
  if (!updates_folder) {
    LogUpdateDownload(build, "refused: there is no folder for it");
    return SetupDownloadOutcome::kFailed;
  }
  const UpdateFolder folder(*updates_folder);
  if (!folder.Create()) {
    LogUpdateDownload(build, "refused: the updates folder cannot be made (error " + std::to_string(GetLastError()) + ")");
    return SetupDownloadOutcome::kFailed;
  }
  const std::filesystem::path setup = folder.SetupFile(build);
  const std::filesystem::path part = folder.PartFile(build, manifest.setup.sha256);
  const std::uint64_t size = manifest.setup.size;

  // Downloaded before, at an earlier start: checked again, not fetched again.
  if (UpdateFolder::FileSize(setup)) {
    {
      const UniqueFileHandle file = OpenSetupExclusively(setup);
      DownloadCheck check(size, manifest.setup.sha256);
      if (file && HashOpenFile(file.get(), size, check) && check.Finish() == DownloadOutcome::kComplete) {
        folder.DeleteAllBut(setup);
        LogUpdateDownload(build, "already downloaded and verified");
        return SetupDownloadOutcome::kReady;
      }
    }
    DeleteFileW(setup.c_str());
  }
  // Every other file goes first: a part of another build, or of this build published before with
  // other bytes, is never resumed.
  folder.DeleteAllBut(part);

  PartFile file;
  if (!file.Open(part)) {
    LogUpdateDownload(build, "refused: the part file cannot be opened (error " + std::to_string(GetLastError()) + ")");
    return SetupDownloadOutcome::kFailed;
  }
  std::optional<DownloadCheck> check;
  check.emplace(size, manifest.setup.sha256);
  // What an earlier start kept is what the check took from the file itself.
  std::uint64_t kept = 0;
  if (file.HashInto(size, *check) && check->received() < size) {
    kept = check->received();
  } else {
    // As large as the whole, or larger, or unreadable: started over.
    check.emplace(size, manifest.setup.sha256);
  }
  if (!file.Truncate(kept)) {
    LogUpdateDownload(build, "refused: the part file cannot be written (error " + std::to_string(GetLastError()) + ")");
    return SetupDownloadOutcome::kFailed;
  }
  LogUpdateDownload(build, kept > 0 ? "resumed at " + std::to_string(kept) + " bytes of " + std::to_string(size)
                                    : "begun, " + std::to_string(size) + " bytes");
  progress(kept);

  bool write_failed = false;
  auto last_progress = std::chrono::steady_clock::now();
  HttpLimits limits;
  limits.max_total_bytes = size;
  limits.deadline = std::chrono::milliseconds(kSetupBaseDeadlineMs + size * 1000 / kSlowestBytesPerSecond);
  const std::wstring url = Utf16FromUtf8(manifest.setup.url).value_or(L"");
  const HttpResult result = http.Get(
      url, kept, limits,
      [&](std::uint64_t body_start) {
        if (body_start == 0 && kept > 0) {
          // The server sent the whole file rather than the rest: it is taken from the start.
          kept = 0;
          check.emplace(size, manifest.setup.sha256);
        }
        if (!file.Truncate(body_start)) {
          write_failed = true;
          return false;
        }
        return true;
      },
      [&](std::span<const std::uint8_t> bytes) {
        if (!check->Append(bytes)) {
          return false;
        }
        if (!file.Append(bytes.data(), bytes.size())) {
          write_failed = true;
          return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_progress >= kProgressInterval) {
          last_progress = now;
          progress(check->received());
        }
        return true;
      });
  // Closed where the download ends short of a setup: a part stays to be resumed, unless it holds
  // nothing (it was opened before the request).
  const auto close_part = [&] {
    file.Close();
    if (check->received() == 0) {
      DeleteFileW(part.c_str());
    }
  };
  if (stopping) {
    // Closing: the part stays for the next start; nothing more is logged.
    close_part();
    return SetupDownloadOutcome::kStopped;
  }
  const std::string at = std::to_string(check->received()) + " of " + std::to_string(size) + " bytes";
  if (write_failed) {
    close_part();
    LogUpdateDownload(build, "cut off at " + at + ": the part file cannot be written");
    return SetupDownloadOutcome::kFailed;
  }
  if (result.outcome == HttpOutcome::kTooLarge || check->Finish() == DownloadOutcome::kTooLong) {
    close_part();
    DeleteFileW(part.c_str());
    LogUpdateDownload(build, "refused: more bytes than the feed's size, " + std::to_string(size));
    return SetupDownloadOutcome::kFailed;
  }
  if (result.outcome != HttpOutcome::kComplete) {
    close_part();
    LogUpdateDownload(build, "cut off at " + at + ": " + HttpResultText(result));
    return SetupDownloadOutcome::kFailed;
  }
  const DownloadOutcome finished = check->Finish();
  if (finished == DownloadOutcome::kComplete) {
    if (!file.RenameTo(setup)) {
      LogUpdateDownload(build, "finished, but it cannot be renamed (error " + std::to_string(GetLastError()) + ")");
      return SetupDownloadOutcome::kFailed;
    }
    folder.DeleteAllBut(setup);
    LogUpdateDownload(build, "finished, " + std::to_string(size) + " bytes, SHA-256 matches");
    return SetupDownloadOutcome::kReady;
  }
  close_part();
  switch (finished) {
    case DownloadOutcome::kShort:
      LogUpdateDownload(build, "cut off at " + at + ": the server ended early");
      return SetupDownloadOutcome::kFailed;
    case DownloadOutcome::kHashMismatch:
      DeleteFileW(part.c_str());
      LogUpdateDownload(build, "refused: its SHA-256 is not the feed's");
      return SetupDownloadOutcome::kFailed;
    default:
      DeleteFileW(part.c_str());
      LogUpdateDownload(build, std::string("refused: ") + DownloadOutcomeName(finished));
      return SetupDownloadOutcome::kFailed;
  }
}

}  // namespace torquenix::update
