// The setup's recorded outcome as the next start reads it, and what that start makes of it. The texts
// are written out as the setup script writes them ("<build> <outcome>").

#include "core/setup_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace torquenix::update {
namespace {

FileVersion Build(const char* text) { return *FileVersion::Parse(text); }

TEST(SetupOutcomeTest, ReadsOnlyWhatTheSetupWrites) {
  struct Case {
    const char* text;
    std::optional<SetupOutcome> outcome;
  };
  const Case cases[] = {
      {"19.1.1.410 installed", SetupOutcome::kInstalled},
      {"19.1.1.410 program-running", SetupOutcome::kProgramRunning},
      {"19.1.1.410 failed", SetupOutcome::kFailed},
      {"65535.65535.65535.65535 program-running", SetupOutcome::kProgramRunning},
      {"", std::nullopt},
      {"19.1.1.410", std::nullopt},
      {"19.1.1.410 ", std::nullopt},
      {"19.1.1.410  installed", std::nullopt},
      {"19.1.1.410 installed ", std::nullopt},
      {"19.1.1.410 Installed", std::nullopt},
      {"19.1.1 installed", std::nullopt},
      {"19.1.1.410.1 installed", std::nullopt},
      {"019.1.1.410 installed", std::nullopt},
      {" 19.1.1.410 installed", std::nullopt},
      {"19.1.1.410 failedx", std::nullopt},
      {"19.1.1.410 program-running-and-more-text-past-the-sixty-four-characters", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<RecordedSetupOutcome> read = ParseSetupOutcome(c.text);
    ASSERT_EQ(read.has_value(), c.outcome.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(read->outcome, *c.outcome) << c.text;
      EXPECT_EQ(read->build.ToString(), std::string(c.text).substr(0, std::string(c.text).find(' '))) << c.text;
    }
  }
}

TEST(SetupOutcomeTest, OnlyAFailureOrSilenceCountsAsAFailedAttempt) {
  const FileVersion started = Build("19.1.1.410");
  const FileVersion old_build = Build("19.1.1.403");
  const RecordedSetupOutcome installed{started, SetupOutcome::kInstalled};
  const RecordedSetupOutcome running{started, SetupOutcome::kProgramRunning};
  const RecordedSetupOutcome failed{started, SetupOutcome::kFailed};
  const RecordedSetupOutcome failed_other_build{Build("19.1.1.409"), SetupOutcome::kFailed};
  const RecordedSetupOutcome running_other_build{Build("19.1.1.409"), SetupOutcome::kProgramRunning};
  struct Case {
    const char* what;
    FileVersion running;
    std::optional<RecordedSetupOutcome> recorded;
    bool still_runs;
    bool installed, failed_attempt, undecided;
  };
  const Case cases[] = {
      {"the new build runs", started, std::nullopt, false, true, false, false},
      {"a later build runs", Build("19.1.1.411"), failed, false, true, false, false},
      {"the new build runs while the setup still runs", started, std::nullopt, true, true, false, false},
      {"the program ran while the setup waited", old_build, running, false, false, false, false},
      {"the setup failed", old_build, failed, false, false, true, false},
      {"the setup says installed, the old build runs", old_build, installed, false, false, true, false},
      {"no record, the setup is gone", old_build, std::nullopt, false, false, true, false},
      {"no record, the setup still waits", old_build, std::nullopt, true, false, false, true},
      {"a record of another build only, the setup is gone", old_build, running_other_build, false, false, true, false},
      {"a failure of another build, the setup still waits", old_build, failed_other_build, true, false, false, true},
  };
  for (const Case& c : cases) {
    const EarlierSetupVerdict verdict = DecideEarlierSetup(started, c.running, c.recorded, c.still_runs);
    EXPECT_EQ(verdict.installed, c.installed) << c.what;
    EXPECT_EQ(verdict.failed_attempt, c.failed_attempt) << c.what;
    EXPECT_EQ(verdict.undecided, c.undecided) << c.what;
    EXPECT_EQ(verdict.installed || !verdict.reason.empty(), true) << c.what;
  }
}

}  // namespace
}  // namespace torquenix::update
