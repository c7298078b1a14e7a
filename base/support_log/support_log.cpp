#include "support_log.h"

#include <windows.h>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <atomic>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace {

// UTC time to the millisecond, process id, the event.
constexpr char kLinePattern[] = "%Y-%m-%dT%H:%M:%S.%eZ %P %v";

// Read once, by the open; set at most once, before any thread but the first may write.
std::atomic<spdlog::logger*> the_log{nullptr};

std::uintmax_t RotationBytes() {
  wchar_t value[32];
  const DWORD length = GetEnvironmentVariableW(kSupportLogRotationVariable, value, 32);
  if (length == 0 || length >= 32) {
    return kSupportLogRotationBytes;
  }
  std::string digits;
  for (DWORD index = 0; index < length; ++index) {
    digits.push_back(value[index] < 128 ? static_cast<char>(value[index]) : '?');
  }
  std::uintmax_t bytes = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
  if (error != std::errc() || end != digits.data() + digits.size() || bytes == 0 ||
      bytes > kSupportLogRotationBytes) {
    return kSupportLogRotationBytes;
  }
  return bytes;
}

spdlog::logger* Open(const std::filesystem::path& folder, const std::wstring& file_name) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  try {
    // Opening the file is the sink's first act; it throws when that fails.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (folder / file_name).wstring(), static_cast<std::size_t>(RotationBytes()), kSupportLogFilesKept - 1);
    // Kept until the process ends, so that the last threads may still write while it goes.
    auto* log = new spdlog::logger("support", std::move(sink));
    log->set_formatter(std::make_unique<spdlog::pattern_formatter>(kLinePattern, spdlog::pattern_time_type::utc));
    // Every line reaches the file at once: the next thing may be a crash.
    log->flush_on(spdlog::level::trace);
    // A full disk or a file that another program holds costs the line, nothing more; the default
    // handler would write to a standard error that a windowed program does not have.
    log->set_error_handler([](const std::string&) {});
    return log;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

bool OpenSupportLog(const std::filesystem::path& folder, const std::wstring& file_name) {
  static const bool opened = [&] {
    spdlog::logger* const log = Open(folder, file_name);
    the_log.store(log);
    return log != nullptr;
  }();
  return opened;
}

void LogEvent(std::string_view event) {
  spdlog::logger* const log = the_log.load();
  if (log == nullptr) {
    return;
  }
  std::string line(event);
  for (char& character : line) {
    if (character == '\r' || character == '\n') {
      character = ' ';
    }
  }
  try {
    log->info(line);
  } catch (const std::exception&) {
    // Only the formatting of the line could throw here (out of memory); the line is lost.
  }
}
