#include "application_report.h"

#include <string>

#include "desktop_windows.h"

std::optional<nlohmann::json> ApplicationReport::Wait() const {
  // The application moves the finished report into place, so a file with text holds all of it.
  std::string text;
  if (!WaitUntil([&] { return !(text = report_.Text()).empty(); })) {
    return std::nullopt;
  }
  return nlohmann::json::parse(text, nullptr, false);
}

std::optional<nlohmann::json> ApplicationReport::WaitFor(
    const std::function<bool(const nlohmann::json&)>& condition) const {
  nlohmann::json report;
  if (!WaitUntil([&] {
        report = Now();
        return report.is_object() && condition(report);
      })) {
    return std::nullopt;
  }
  return report;
}

nlohmann::json ApplicationReport::Now() const {
  const std::string text = report_.Text();
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}
