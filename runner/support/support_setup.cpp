#include "support_setup.h"

#include <filesystem>
#include <optional>

#include "crash_reporter.h"
#include "support_folder.h"
#include "support_log.h"

namespace {

// The newest dumps kept; older ones are deleted when a new one is written.
constexpr std::size_t kDumpsKept = 5;

}  // namespace

void SetUpSupport(const std::wstring& product, const std::wstring& version) {
  const std::optional<std::filesystem::path> folder = ProductDataFolder(product);
  if (!folder) {
    return;
  }
  OpenSupportLog(*folder / L"logs", product + L".log");
  CrashReporterSettings settings;
  settings.dump_folder = *folder / L"crashes";
  settings.product = product;
  settings.version = version;
  settings.dumps_kept = kDumpsKept;
  InstallCrashReporter(settings);
}
