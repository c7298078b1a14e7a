#ifndef RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_
#define RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_

#include <nlohmann/json.hpp>
#include <optional>

#include "file_in_environment.h"

// The report of the stand-in application (STANDIN_REPORT) for the programs started while it exists:
// {"arguments": [...], "registrars": [...], "certificate": ...}, written once the application has
// done its work.
class ApplicationReport {
 public:
  ApplicationReport() = default;

  // The report once it has been written, or nothing when none came in time.
  std::optional<nlohmann::json> Wait() const;

 private:
  FileInEnvironment report_{L"STANDIN_REPORT"};
};

#endif  // RUNNER_TEST_DRIVER_APPLICATION_REPORT_H_
