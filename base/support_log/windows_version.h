#ifndef BASE_SUPPORT_LOG_WINDOWS_VERSION_H_
#define BASE_SUPPORT_LOG_WINDOWS_VERSION_H_

#include <string>

// The version of Windows the program runs on, as major.minor.build (for example "10.0.19045"), read
// from the system itself rather than from the compatibility layer that may pretend to be older;
// "unknown" when it cannot be read.
std::string WindowsVersionText();

#endif  // BASE_SUPPORT_LOG_WINDOWS_VERSION_H_
