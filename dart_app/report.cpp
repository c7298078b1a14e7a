#include "report.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int kMoveAttempts = 50;
constexpr DWORD kMoveRetryMs = 20;

}  // namespace

bool WriteReport(const std::string& utf8_path, const nlohmann::ordered_json& report) {
  // A char8_t path is UTF-8; a char one would be read in the ANSI code page.
  const std::filesystem::path path(std::u8string(utf8_path.begin(), utf8_path.end()));
  std::filesystem::path draft = path;
  draft += L".partial";
  {
    std::ofstream file(draft, std::ios::binary | std::ios::trunc);
    // Texts that are not UTF-8 are written with replacement characters rather than not at all.
    file << report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    if (!file.flush()) return false;
  }
  // A reader that has the report open at that moment (a test polling for it) makes the move fail;
  // it lets go within moments.
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    Sleep(kMoveRetryMs);
  }
  return false;
}
