#ifndef DART_APP_REPORT_H_
#define DART_APP_REPORT_H_

#include <nlohmann/json.hpp>
#include <string>

// Writes |report| as one line of JSON to the file at |utf8_path|. The text goes to a file beside it
// first and is then moved into place, so that a test waiting for the report never reads half of it.
bool WriteReport(const std::string& utf8_path, const nlohmann::ordered_json& report);

#endif  // DART_APP_REPORT_H_
