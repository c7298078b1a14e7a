#include "core/setup_outcome.h"

#include <array>
#include <utility>

namespace torquenix::update {

namespace {

constexpr std::array<std::pair<std::string_view, SetupOutcome>, 3> kOutcomeWords = {{
    {"installed", SetupOutcome::kInstalled},
    {"program-running", SetupOutcome::kProgramRunning},
    {"failed", SetupOutcome::kFailed},
}};

}  // namespace

std::optional<RecordedSetupOutcome> ParseSetupOutcome(std::string_view text) {
  if (text.size() > kMaxSetupOutcomeChars) {
    return std::nullopt;
  }
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<FileVersion> build = FileVersion::Parse(text.substr(0, blank));
  const std::string_view word = text.substr(blank + 1);
  if (!build) {
    return std::nullopt;
  }
  for (const auto& [spelled, outcome] : kOutcomeWords) {
    if (word == spelled) {
      return RecordedSetupOutcome{*build, outcome};
    }
  }
  return std::nullopt;
}

EarlierSetupVerdict DecideEarlierSetup(const FileVersion& started, const FileVersion& running,
                                       const std::optional<RecordedSetupOutcome>& recorded, bool setup_still_runs) {
  EarlierSetupVerdict verdict;
  if (started <= running) {
    verdict.installed = true;
    return verdict;
  }
  if (!recorded || recorded->build != started) {
    if (setup_still_runs) {
      verdict.undecided = true;
      verdict.reason = "the setup still runs";
    } else {
      verdict.failed_attempt = true;
      verdict.reason = "the setup ended without recording how";
    }
    return verdict;
  }
  switch (recorded->outcome) {
    case SetupOutcome::kProgramRunning:
      verdict.reason = "the program ran again while the setup waited for it to close";
      return verdict;
    case SetupOutcome::kInstalled:
      verdict.failed_attempt = true;
      verdict.reason = "the setup says it installed, but this start runs an older build";
      return verdict;
    case SetupOutcome::kFailed:
      break;
  }
  verdict.failed_attempt = true;
  verdict.reason = "the setup failed";
  return verdict;
}

}  // namespace torquenix::update
