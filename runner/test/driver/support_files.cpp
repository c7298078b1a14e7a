/*
 * Creates a folder per object under the temporary path, points LOCALAPPDATA at it, and reads back
 * what child programs left there. The log and crash paths all derive from folder_, and the
 * destructor deletes the whole tree.
 */
#include "support_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

// Process id and counter keep names apart: the second folder of process 1234 ends in 1234-2.
std::filesystem::path NewFolder() {
  static int made = 0;
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  const std::filesystem::path folder = std::filesystem::path(temporary) /
                                       (L"torquenix-support-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                        std::to_wstring(++made));
  std::error_code ignored;
  // Windows reuses process ids, so a leftover folder could bear this name and is cleared first.
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace

// folder_ must stay declared before variable_, whose value is taken from it.
SupportFiles::SupportFiles() : folder_(NewFolder()), variable_(L"LOCALAPPDATA", folder_.wstring()) {}

SupportFiles::~SupportFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path SupportFiles::LogFolder() const { return folder_ / L"TORQUENIX" / L"logs"; }

std::filesystem::path SupportFiles::CrashFolder() const { return folder_ / L"TORQUENIX" / L"crashes"; }

std::string SupportFiles::LogText() const { return FileText(LogFolder() / L"TORQUENIX.log"); }

std::vector<std::string> SupportFiles::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream text(LogText());
  std::string line;
  while (std::getline(text, line)) {
    // getline splits at the newline only, and the file is read as binary, so a CRLF ending leaves
    // a carriage return here.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::filesystem::path> SupportFiles::Dumps() const {
  std::vector<std::filesystem::path> dumps;
  std::error_code error;
  // With the error code, a missing folder gives an empty range instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(CrashFolder(), error)) {
    dumps.push_back(entry.path());
  }
  std::sort(dumps.begin(), dumps.end());
  return dumps;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool IsUtf8(const std::string& text) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered beforehand.
  return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0) > 0;
}
