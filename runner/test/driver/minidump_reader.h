#ifndef RUNNER_TEST_DRIVER_MINIDUMP_READER_H_
#define RUNNER_TEST_DRIVER_MINIDUMP_READER_H_

#include <cstdint>
#include <filesystem>
#include <optional>

// What the tests check in a minidump, read straight from the file's published layout (header,
// stream directory, exception stream), not through dbghelp, which wrote it.
struct MinidumpFacts {
  // The header begins with the signature "MDMP".
  bool signature_ok = false;
  // From the exception stream (stream type 6), when the dump has one.
  std::optional<uint32_t> exception_code;
  std::optional<uint32_t> exception_thread;
};

// None when the file cannot be read.
std::optional<MinidumpFacts> ReadMinidump(const std::filesystem::path& file);

#endif  // RUNNER_TEST_DRIVER_MINIDUMP_READER_H_
