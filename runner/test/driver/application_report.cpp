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
