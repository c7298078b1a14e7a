#ifndef BASE_SUPPORT_LOG_SUPPORT_LOG_H_
#define BASE_SUPPORT_LOG_SUPPORT_LOG_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The support log: what the program did, for the people who help its users. One UTF-8 line per
// event, with the UTC time and the process id in front. The file rotates when it reaches its size
// limit, and at most three files are kept (the current one and the two before it).
//
// The log is the process's: it is opened once, early in start-up, and every part of the program
// (any thread) writes to it with LogEvent. A log that cannot be opened or written is left out
// silently: it never stops or slows the program.

// The size at which the log rotates, unless a test asks for a smaller one (see OpenSupportLog).
inline constexpr std::uintmax_t kSupportLogRotationBytes = 1024 * 1024;

// The number of files kept, the current one included.
inline constexpr std::size_t kSupportLogFilesKept = 3;

// The variable through which a test lowers the rotation size, to see rotation without writing
// megabytes: a decimal byte count from 1 to kSupportLogRotationBytes; any other value is ignored.
inline constexpr wchar_t kSupportLogRotationVariable[] = L"TORQUENIX_TEST_LOG_ROTATION_BYTES";

// Opens |file_name| in |folder|, creating the folder, and appends to it from now on. False when it
// cannot be opened; LogEvent then does nothing. A second call does nothing and returns the first
// call's result.
bool OpenSupportLog(const std::filesystem::path& folder, const std::wstring& file_name);

// Appends |event| (UTF-8) as one line: line breaks in it become blanks. Does nothing without a log.
void LogEvent(std::string_view event);

#endif  // BASE_SUPPORT_LOG_SUPPORT_LOG_H_
