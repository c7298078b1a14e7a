#include "install_state.h"

#include <algorithm>
#include <charconv>

namespace torquenix::install {

namespace {

constexpr std::string_view kCurrentKey = "current";
constexpr std::string_view kPreviousKey = "previous";
constexpr std::string_view kFailedStartsKey = "failed-starts";
constexpr std::string_view kPassedKey = "passed";
constexpr std::string_view kRolledBackKey = "rolled-back";
constexpr std::string_view kRollbackToLogKey = "rollback-to-log";
// A count above this is not one the launcher writes.
constexpr int kMaxCount = 1000;

std::optional<unsigned> PartValue(std::string_view part) {
  if (part.empty() || part.size() > 5 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size() || value > 65535) return std::nullopt;
  return value;
}

std::optional<std::vector<unsigned>> BuildParts(std::string_view text) {
  std::vector<unsigned> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::optional<unsigned> value = PartValue(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts.push_back(*value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts.size() != 4) return std::nullopt;
  return parts;
}

void Remove(std::vector<std::string>& builds, std::string_view build) {
  builds.erase(std::remove(builds.begin(), builds.end(), build), builds.end());
}

}  // namespace

bool IsBuildName(std::string_view text) { return BuildParts(text).has_value(); }

int CompareBuilds(std::string_view a, std::string_view b) {
  const std::vector<unsigned> left = BuildParts(a).value_or(std::vector<unsigned>{});
  const std::vector<unsigned> right = BuildParts(b).value_or(std::vector<unsigned>{});
  if (left < right) return -1;
  return left == right ? 0 : 1;
}

std::optional<InstallState> ParseInstallState(std::string_view text) {
  if (text.size() > kMaxStateFileBytes) return std::nullopt;
  InstallState state;
  bool has_current = false, has_previous = false, has_failed = false, has_passed = false, has_log = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, blank);
    const std::string_view value = line.substr(blank + 1);
    auto once = [](bool& seen) {
      if (seen) return false;
      seen = true;
      return true;
    };
    if (key == kCurrentKey || key == kPreviousKey || key == kRolledBackKey || key == kRollbackToLogKey) {
      if (!IsBuildName(value)) return std::nullopt;
      if (key == kCurrentKey) {
        if (!once(has_current)) return std::nullopt;
        state.current = value;
      } else if (key == kPreviousKey) {
        if (!once(has_previous)) return std::nullopt;
        state.previous = std::string(value);
      } else if (key == kRollbackToLogKey) {
        if (!once(has_log)) return std::nullopt;
        state.rollback_to_log = std::string(value);
      } else if (state.rolled_back.size() >= kMaxRolledBackBuilds) {
        return std::nullopt;
      } else {
        state.rolled_back.emplace_back(value);
      }
    } else if (key == kFailedStartsKey) {
      int count = 0;
      const auto [end_of_number, error] = std::from_chars(value.data(), value.data() + value.size(), count);
      if (!once(has_failed) || error != std::errc() || end_of_number != value.data() + value.size() || count < 0 ||
          count > kMaxCount || (value.size() > 1 && value.front() == '0')) {
        return std::nullopt;
      }
      state.failed_starts = count;
    } else if (key == kPassedKey) {
      if (!once(has_passed) || (value != "yes" && value != "no")) return std::nullopt;
      state.passed = value == "yes";
    }
  }
  if (!has_current || state.previous == state.current) return std::nullopt;
  return state;
}

std::string FormatInstallState(const InstallState& state) {
  std::string text;
  auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append(" ").append(value).append("\n");
  };
  line(kCurrentKey, state.current);
  if (state.previous) line(kPreviousKey, *state.previous);
  line(kFailedStartsKey, std::to_string(state.failed_starts));
  line(kPassedKey, state.passed ? "yes" : "no");
  for (const std::string& build : state.rolled_back) line(kRolledBackKey, build);
  if (state.rollback_to_log) line(kRollbackToLogKey, *state.rollback_to_log);
  return text;
}

InstallState SwitchedTo(const std::optional<InstallState>& before, const std::string& build,
                        const std::function<bool(const std::string&)>& folder_exists) {
  InstallState next;
  next.current = build;
  if (before) {
    if (before->current == build) {
      InstallState same = *before;
      Remove(same.rolled_back, build);
      return same;
    }
    next.rolled_back = before->rolled_back;
    Remove(next.rolled_back, build);
    next.rollback_to_log = before->rollback_to_log;
    // The last build known to start: the current one once it passed, else the one it was to replace.
    std::optional<std::string> good = before->passed ? std::optional<std::string>(before->current) : before->previous;
    if (!good) good = before->current;
    if (*good != build && folder_exists(*good)) next.previous = good;
  }
  return next;
}

LaunchPlan PlanLaunch(const InstallState& state, bool copy_running, bool previous_exists) {
  LaunchPlan plan{state.current, std::nullopt, false};
  // Only a build that has one to go back to is counted: without one there is nothing to decide.
  if (copy_running || state.passed || !state.previous || !previous_exists) return plan;
  InstallState next = state;
  if (state.failed_starts >= kMaxFailedStarts) {
    next.current = *state.previous;
    next.previous.reset();
    next.failed_starts = 0;
    // The build it goes back to is the one that started before.
    next.passed = true;
    Remove(next.rolled_back, state.current);
    next.rolled_back.push_back(state.current);
    if (next.rolled_back.size() > kMaxRolledBackBuilds) next.rolled_back.erase(next.rolled_back.begin());
    next.rollback_to_log = state.current;
    plan.build = next.current;
    plan.rolls_back = true;
  } else {
    next.failed_starts = state.failed_starts + 1;
  }
  plan.next = std::move(next);
  return plan;
}

std::optional<InstallState> AfterFirstFrame(const InstallState& state, std::string_view build) {
  if (state.current != build || state.passed) return std::nullopt;
  InstallState next = state;
  next.passed = true;
  next.failed_starts = 0;
  return next;
}

std::optional<InstallState> AfterRollbackLogged(const InstallState& state) {
  if (!state.rollback_to_log) return std::nullopt;
  InstallState next = state;
  next.rollback_to_log.reset();
  return next;
}

std::optional<InstallState> AfterProbation(const InstallState& state) {
  if (!state.passed || !state.previous) return std::nullopt;
  InstallState next = state;
  next.previous.reset();
  return next;
}

bool WasRolledBack(const InstallState& state, std::string_view build) {
  return std::find(state.rolled_back.begin(), state.rolled_back.end(), build) != state.rolled_back.end();
}

}  // namespace torquenix::install
