#include "support_events.h"

#include <base_win/utf.h>

#include <string>

#include "support_log.h"
#include "system_error_text.h"
#include "windows_version.h"

void LogStart(std::string_view version, std::size_t argument_count) {
  LogEvent("start: TORQUENIX " + std::string(version) + ", Windows " + WindowsVersionText() + ", " +
           std::to_string(GetDpiForSystem()) + " DPI, " + std::to_string(argument_count) + " arguments");
}

void LogPluginsRegistered(std::size_t count) { LogEvent("plugins registered: " + std::to_string(count)); }

void LogEngineStarted() { LogEvent("engine started"); }

void LogFirstFrame() { LogEvent("first frame shown"); }

void LogBuildRolledBack(std::string_view rolled_back, int starts, std::string_view running) {
  LogEvent("rolled back: build " + std::string(rolled_back) + " did not show its first frame in " +
           std::to_string(starts) + " starts in a row; build " + std::string(running) + " runs again");
}

void LogForwardedStart(std::size_t argument_count) {
  LogEvent("forwarded start: " + std::to_string(argument_count) + " arguments");
}

void LogNote(std::string_view note) { LogEvent("note: " + std::string(note)); }

void LogCertificateReply(std::string_view method, std::string_view reply) {
  LogEvent("certificate request: " + std::string(method) + " answered " + std::string(reply));
}

void LogStartFailure(std::string_view step, DWORD error) {
  std::string line = "start failed: " + std::string(step);
  if (error != ERROR_SUCCESS) {
    line += ": error " + std::to_string(error);
    const std::optional<std::string> text = Utf8FromUtf16(SystemErrorText(error));
    if (text && !text->empty()) {
      line += " (" + *text + ")";
    }
  }
  LogEvent(line);
}

void LogUpdatesDisabled() { LogEvent("updates: turned off by the administrator's policy (DisableUpdates)"); }

void LogUpdatePolicyIgnored(std::string_view value_and_why) {
  LogEvent("updates: policy value ignored: " + std::string(value_and_why));
}

void LogUpdateCheck(std::string_view url) { LogEvent("update check: " + std::string(url)); }

void LogUpdateCheckFailed(std::string_view why) { LogEvent("update check failed: " + std::string(why)); }

void LogUpdateFeedRefused(std::string_view check) { LogEvent("update feed refused: " + std::string(check)); }

void LogUpdateFeedOffer(std::uint64_t sequence, std::string_view build, std::string_view decision) {
  LogEvent("update feed accepted: sequence " + std::to_string(sequence) + ", build " + std::string(build) + ": " +
           std::string(decision));
}

void LogUpdateDownload(std::string_view build, std::string_view step) {
  LogEvent("update download of " + std::string(build) + ": " + std::string(step));
}

void LogUpdateSetupStarted(std::string_view build, std::string_view arguments) {
  LogEvent("update setup of " + std::string(build) + " started with " + std::string(arguments));
}

void LogUpdateSetupNotStarted(std::string_view build, std::string_view why) {
  LogEvent("update setup of " + std::string(build) + " not started: " + std::string(why));
}

void LogUpdateSetupOutcome(std::string_view build, std::string_view outcome) {
  LogEvent("update setup of " + std::string(build) + ": " + std::string(outcome));
}

void LogExit(int exit_code) { LogEvent("exit code " + std::to_string(exit_code)); }
