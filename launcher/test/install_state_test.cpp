#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "install_state.h"

namespace torquenix::install {
namespace {

// Texts written out by hand: what a state file holds, and what it must read as.
TEST(InstallStateTest, ReadsWhatTheLauncherAndTheSetupWrite) {
  const std::optional<InstallState> state = ParseInstallState(
      "current 19.1.1.410\nprevious 19.1.1.403\nfailed-starts 1\npassed no\nrolled-back 19.1.1.409\n"
      "rollback-to-log 19.1.1.409\n");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->current, "19.1.1.410");
  EXPECT_EQ(state->previous, "19.1.1.403");
  EXPECT_EQ(state->failed_starts, 1);
  EXPECT_FALSE(state->passed);
  EXPECT_EQ(state->rolled_back, std::vector<std::string>{"19.1.1.409"});
  EXPECT_EQ(state->rollback_to_log, "19.1.1.409");
  EXPECT_EQ(FormatInstallState(*state),
            "current 19.1.1.410\nprevious 19.1.1.403\nfailed-starts 1\npassed no\nrolled-back 19.1.1.409\n"
            "rollback-to-log 19.1.1.409\n");
  EXPECT_EQ(FormatInstallState(InstallState{"0.0.0.0", std::nullopt, 0, true, {}, std::nullopt}),
            "current 0.0.0.0\nfailed-starts 0\npassed yes\n");
}

TEST(InstallStateTest, ReadsCrLfAndSkipsUnknownKeys) {
  const std::optional<InstallState> state = ParseInstallState("current 1.2.3.4\r\nfuture-key anything at all\r\n\r\n");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->current, "1.2.3.4");
  EXPECT_EQ(state->failed_starts, 0);
  EXPECT_FALSE(state->passed);
}

TEST(InstallStateTest, RefusesWhatNoWriterWrites) {
  const std::string long_text = "current 1.2.3.4\n" + std::string(kMaxStateFileBytes, '\n');
  std::string many = "current 1.2.3.4\n";
  for (int i = 0; i <= static_cast<int>(kMaxRolledBackBuilds); ++i) many += "rolled-back 1.2.3." + std::to_string(i) + "\n";
  const char* cases[] = {
      "",
      "previous 1.2.3.4\n",
      "current 1.2.3\n",
      "current 1.2.3.4.5\n",
      "current 1.2.3.65536\n",
      "current 1.2.3.04\n",
      "current 1.2.3.-4\n",
      "current 1.2.3.4 \n",
      "current  1.2.3.4\n",
      "current 1.2.3.4\ncurrent 1.2.3.5\n",
      "current 1.2.3.4\nprevious 1.2.3.4\n",
      "current 1.2.3.4\nfailed-starts -1\n",
      "current 1.2.3.4\nfailed-starts 1001\n",
      "current 1.2.3.4\nfailed-starts 01\n",
      "current 1.2.3.4\nfailed-starts\n",
      "current 1.2.3.4\npassed maybe\n",
      "current 1.2.3.4\npassed yes\npassed no\n",
      "current 1.2.3.4\nrolled-back x\n",
      "current\n",
  };
  for (const char* text : cases) EXPECT_EQ(ParseInstallState(text), std::nullopt) << text;
  EXPECT_EQ(ParseInstallState(long_text), std::nullopt);
  EXPECT_EQ(ParseInstallState(many), std::nullopt);
}

TEST(InstallStateTest, BuildsCompareByTheirNumbers) {
  EXPECT_LT(CompareBuilds("19.1.1.403", "19.1.1.410"), 0);
  EXPECT_LT(CompareBuilds("19.1.1.99", "19.1.1.100"), 0);
  EXPECT_GT(CompareBuilds("20.0.0.0", "19.65535.65535.65535"), 0);
  EXPECT_EQ(CompareBuilds("19.1.1.403", "19.1.1.403"), 0);
}

InstallState Probation(int failed_starts) {
  return InstallState{"19.1.1.410", "19.1.1.403", failed_starts, false, {}, std::nullopt};
}

TEST(InstallStateTest, TwoStartsWithoutAFirstFrameRollBack) {
  LaunchPlan first = PlanLaunch(Probation(0), false, true);
  EXPECT_EQ(first.build, "19.1.1.410");
  ASSERT_TRUE(first.next);
  EXPECT_EQ(first.next->failed_starts, 1);
  LaunchPlan second = PlanLaunch(*first.next, false, true);
  EXPECT_EQ(second.build, "19.1.1.410");
  ASSERT_TRUE(second.next);
  EXPECT_EQ(second.next->failed_starts, 2);
  EXPECT_FALSE(second.rolls_back);
  LaunchPlan third = PlanLaunch(*second.next, false, true);
  EXPECT_TRUE(third.rolls_back);
  EXPECT_EQ(third.build, "19.1.1.403");
  ASSERT_TRUE(third.next);
  EXPECT_EQ(*third.next, (InstallState{"19.1.1.403", std::nullopt, 0, true, {"19.1.1.410"}, "19.1.1.410"}));
  EXPECT_TRUE(WasRolledBack(*third.next, "19.1.1.410"));
  EXPECT_FALSE(WasRolledBack(*third.next, "19.1.1.403"));
  // The build it went back to runs from then on, and the rollback is logged once.
  EXPECT_EQ(PlanLaunch(*third.next, false, false).next, std::nullopt);
  const std::optional<InstallState> logged = AfterRollbackLogged(*third.next);
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->rollback_to_log, std::nullopt);
  EXPECT_EQ(AfterRollbackLogged(*logged), std::nullopt);
}

TEST(InstallStateTest, AFirstFrameEndsProbationAndNothingIsCountedWithoutAWayBack) {
  // A first frame after one failed start: passed, and the count starts again.
  const std::optional<InstallState> passed = AfterFirstFrame(Probation(1), "19.1.1.410");
  ASSERT_TRUE(passed);
  EXPECT_TRUE(passed->passed);
  EXPECT_EQ(passed->failed_starts, 0);
  EXPECT_EQ(PlanLaunch(*passed, false, true).next, std::nullopt);
  EXPECT_EQ(PlanLaunch(*passed, false, true).build, "19.1.1.410");
  // Another build's first frame (the previous one, started by hand) changes nothing.
  EXPECT_EQ(AfterFirstFrame(Probation(1), "19.1.1.403"), std::nullopt);
  EXPECT_EQ(AfterFirstFrame(*passed, "19.1.1.410"), std::nullopt);
  // Once passed, the previous build may go.
  const std::optional<InstallState> alone = AfterProbation(*passed);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->previous, std::nullopt);
  EXPECT_EQ(AfterProbation(Probation(1)), std::nullopt);
  // A start handed to a running copy, or with no previous folder to go back to, counts for nothing.
  EXPECT_EQ(PlanLaunch(Probation(2), true, true).next, std::nullopt);
  EXPECT_EQ(PlanLaunch(Probation(2), true, true).build, "19.1.1.410");
  EXPECT_EQ(PlanLaunch(Probation(2), false, false).next, std::nullopt);
  EXPECT_EQ(PlanLaunch(Probation(2), false, false).build, "19.1.1.410");
}

TEST(InstallStateTest, TheSwitchKeepsTheLastBuildKnownToStart) {
  const std::set<std::string> folders = {"19.1.1.403", "19.1.1.410"};
  auto exists = [&folders](const std::string& build) { return folders.count(build) > 0; };
  // A first install, or over a copy without build folders.
  EXPECT_EQ(SwitchedTo(std::nullopt, "19.1.1.417", exists), (InstallState{"19.1.1.417", std::nullopt, 0, false, {}, std::nullopt}));
  // Over a build that passed: it is the one to go back to.
  const InstallState passed{"19.1.1.410", "19.1.1.403", 0, true, {"19.1.1.417"}, std::nullopt};
  EXPECT_EQ(SwitchedTo(passed, "19.1.1.417", exists), (InstallState{"19.1.1.417", "19.1.1.410", 0, false, {}, std::nullopt}));
  // Over one still on probation: the one before it stays the way back.
  EXPECT_EQ(SwitchedTo(Probation(1), "19.1.1.417", exists),
            (InstallState{"19.1.1.417", "19.1.1.403", 0, false, {}, std::nullopt}));
  // A way back whose folder is gone is none.
  const InstallState gone{"19.1.1.409", std::nullopt, 0, true, {}, std::nullopt};
  EXPECT_EQ(SwitchedTo(gone, "19.1.1.417", exists).previous, std::nullopt);
  // The same build again: unchanged, but no longer held as rolled back.
  const InstallState again{"19.1.1.410", "19.1.1.403", 1, false, {"19.1.1.410", "19.1.1.409"}, std::nullopt};
  EXPECT_EQ(SwitchedTo(again, "19.1.1.410", exists),
            (InstallState{"19.1.1.410", "19.1.1.403", 1, false, {"19.1.1.409"}, std::nullopt}));
}

}  // namespace
}  // namespace torquenix::install
