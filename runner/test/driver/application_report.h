#ifndef RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_
#define RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "file_in_environment.h"

// The report of the stand-in application (STANDIN_REPORT) for the programs started while it exists:
// {"arguments": [...], "registrars": [...], "certificate": ..., "forwarded": [...]}, written once the
// application has done its work, and again whenever a later start is handed on to it.
class ApplicationReport {
 public:
  ApplicationReport() = default;

  // The report once it has been written, or nothing when none came in time.
  std::optional<nlohmann::json> Wait() const;

  // The report once |condition| holds for it, or nothing when it does not in time.
  std::optional<nlohmann::json> WaitFor(const std::function<bool(const nlohmann::json&)>& condition) const;

  // The report as it is now; a JSON null when there is none yet.
  nlohmann::json Now() const;

 private:
  FileInEnvironment report_{L"STANDIN_REPORT"};
};

#endif  // RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_
