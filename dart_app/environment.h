#ifndef DART_APP_ENVIRONMENT_H_
#define DART_APP_ENVIRONMENT_H_

#include <optional>
#include <string>

// The value of the process environment variable |name| as UTF-8; none when it is not set or not
// convertible.
std::optional<std::string> EnvironmentVariable(const wchar_t* name);

#endif  // DART_APP_ENVIRONMENT_H_
