#ifndef RUNNER_SUPPORT_CRASH_REPORTER_H_
#define RUNNER_SUPPORT_CRASH_REPORTER_H_

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <string>

// The crash reporter: when the process fails in a way it cannot go on from, it writes a minidump,
// logs a line naming it, keeps only the newest dumps, and ends the process with the failure's
// exception code. No dialog of the system's (or of Wine's) appears.
//
// Caught: an exception that no handler takes, on any thread; std::terminate in this module (an
// uncaught C++ exception, and with GCC's runtime a pure virtual call); abort() in any module that
// shares this module's C runtime or the universal C runtime (std::terminate in another module ends
// there); a pure virtual call and an invalid-parameter report of this module's C runtime and of the
// universal C runtime.
//
// The dump is written by a thread that the reporter starts at installation and that does nothing but
// wait for a crash: the failing thread's stack may be exhausted or damaged, and dbghelp walks the
// failing thread best from another one. The failing thread only hands over its exception and waits,
// at most kCrashReportPatienceMs (a writer stuck on a lock that the failing thread held must not keep
// the process alive), then ends the process itself.

// Exception codes of the failures that are not exceptions of their own, for the dump and the exit
// code. The first two are of the range that Windows leaves to applications (customer bit set).
inline constexpr DWORD kTerminateExceptionCode = 0xE0000001;         // std::terminate, abort()
inline constexpr DWORD kPureVirtualCallExceptionCode = 0xE0000002;   // a pure virtual call (MSVC runtime)
inline constexpr DWORD kInvalidParameterExceptionCode = 0xC0000417;  // STATUS_INVALID_CRUNTIME_PARAMETER

inline constexpr DWORD kCrashReportPatienceMs = 30000;

struct CrashReporterSettings {
  // Where the dumps go; created when the first dump is written.
  std::filesystem::path dump_folder;
  // The dump's name begins with the product and the version (see CrashDumpFileName).
  std::wstring product;
  std::wstring version;
  // The newest this many dumps are kept, the new one among them.
  std::size_t dumps_kept = 1;
};

// Installs the reporter for the rest of the process's life; a second call does nothing. False when
// it cannot work (no thread, or no dbghelp.dll): the process then fails as it would without it.
bool InstallCrashReporter(const CrashReporterSettings& settings);

#endif  // RUNNER_SUPPORT_CRASH_REPORTER_H_
