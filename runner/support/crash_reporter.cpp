#include "crash_reporter.h"

#include <base_win/win32_owners.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "crash_dump_files.h"
#include "minidump_writer.h"
#include "support_log.h"

namespace {

// What caught the failure, for the log line.
enum class CrashKind { kUnhandledException, kTerminate, kAbort, kPureVirtualCall, kInvalidParameter };

const char* KindText(CrashKind kind) {
  switch (kind) {
    case CrashKind::kUnhandledException:
      return "unhandled exception";
    case CrashKind::kTerminate:
      return "std::terminate";
    case CrashKind::kAbort:
      return "abort";
    case CrashKind::kPureVirtualCall:
      return "pure virtual call";
    case CrashKind::kInvalidParameter:
      return "invalid parameter";
  }
  return "failure";
}

struct CrashRequest {
  EXCEPTION_POINTERS* exception = nullptr;
  DWORD thread_id = 0;
  CrashKind kind = CrashKind::kUnhandledException;
};

// Made once by InstallCrashReporter and never destroyed: a crash may come while the process is ending.
struct Reporter {
  explicit Reporter(const CrashReporterSettings& reporter_settings) : settings(reporter_settings) {}

  const CrashReporterSettings settings;
  const MinidumpWriter writer;
  const UniqueKernelHandle crash_signal{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  const UniqueKernelHandle report_written{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // The thread that failed first; 0 while none has.
  std::atomic<DWORD> failing_thread{0};
  CrashRequest request;
};

// Set once, before the hooks that read it are installed.
std::atomic<Reporter*> the_reporter{nullptr};

std::string Hexadecimal(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// On the watching thread: the dump, the log line, the old dumps' removal, in the order of their worth.
void Report(const Reporter& reporter) {
  const CrashRequest& request = reporter.request;
  const DWORD code = request.exception->ExceptionRecord->ExceptionCode;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  const std::wstring name =
      CrashDumpFileName(reporter.settings.product, reporter.settings.version, now, GetCurrentProcessId());
  CreateDirectoryW(reporter.settings.dump_folder.c_str(), nullptr);
  const DWORD error = reporter.writer.Write(reporter.settings.dump_folder / name, request.thread_id, request.exception);

  std::string line = std::string("crash: ") + KindText(request.kind) + ", exception code " + Hexadecimal(code) +
                     ", thread " + std::to_string(request.thread_id) + ", ";
  if (error == ERROR_SUCCESS) {
    std::string narrow_name;
    // Our own name: ASCII only.
    for (const wchar_t character : name) {
      narrow_name.push_back(static_cast<char>(character));
    }
    line += "dump " + narrow_name;
  } else {
    line += "no dump (error " + std::to_string(error) + ")";
  }
  LogEvent(line);
  KeepNewestCrashDumps(reporter.settings.dump_folder, reporter.settings.product, reporter.settings.dumps_kept);
}

DWORD WINAPI WatchForCrash(void* parameter) {
  Reporter& reporter = *static_cast<Reporter*>(parameter);
  if (WaitForSingleObject(reporter.crash_signal.get(), INFINITE) == WAIT_OBJECT_0) {
    Report(reporter);
  }
  SetEvent(reporter.report_written.get());
  return 0;
}

// Hands |exception| to the watching thread, waits for the report, and ends the process with the
// exception's code. Only the first failing thread reports; others wait for it to end the process.
[[noreturn]] void EndWithReport(EXCEPTION_POINTERS* exception, CrashKind kind) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  Reporter* const reporter = the_reporter.load();
  const DWORD this_thread = GetCurrentThreadId();
  DWORD no_thread = 0;
  if (reporter != nullptr && reporter->failing_thread.compare_exchange_strong(no_thread, this_thread)) {
    reporter->request = CrashRequest{exception, this_thread, kind};
    SetEvent(reporter->crash_signal.get());
    WaitForSingleObject(reporter->report_written.get(), kCrashReportPatienceMs);
  } else if (reporter != nullptr && no_thread != this_thread) {
    // Another thread is reporting and ends the process when it is done, or when it gives up waiting.
    WaitForSingleObject(reporter->report_written.get(), kCrashReportPatienceMs);
  }
  // The failing thread failed again while reporting, or there is no reporter: end at once.
  TerminateProcess(GetCurrentProcess(), code);
  // TerminateProcess does not return when it ends the calling process.
  std::abort();
}

// A failure that is not an exception: one is made up with this thread's registers, so that the dump
// shows where it happened.
[[noreturn]] void EndWithReportHere(DWORD code, CrashKind kind) {
  CONTEXT context{};
  RtlCaptureContext(&context);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  // The program is built for 64-bit Windows on x64 only.
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers{&record, &context};
  EndWithReport(&pointers, kind);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  EndWithReport(exception, CrashKind::kUnhandledException);
}

void OnTerminate() { EndWithReportHere(kTerminateExceptionCode, CrashKind::kTerminate); }

void __cdecl OnAbortSignal(int) { EndWithReportHere(kTerminateExceptionCode, CrashKind::kAbort); }

void __cdecl OnPureVirtualCall() { EndWithReportHere(kPureVirtualCallExceptionCode, CrashKind::kPureVirtualCall); }

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, std::uintptr_t) {
  EndWithReportHere(kInvalidParameterExceptionCode, CrashKind::kInvalidParameter);
}

using SignalFunction = void(__cdecl*)(int);
using SetSignalFunction = SignalFunction(__cdecl*)(int, SignalFunction);
using PureVirtualCallHandler = void(__cdecl*)();
using SetPureVirtualCallHandlerFunction = PureVirtualCallHandler(__cdecl*)(PureVirtualCallHandler);
using InvalidParameterHandler = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
                                               std::uintptr_t);
using SetInvalidParameterHandlerFunction = InvalidParameterHandler(__cdecl*)(InvalidParameterHandler);
using SetErrorModeFunction = int(__cdecl*)(int);

template <typename Function>
Function Lookup(HMODULE library, const char* name) {
  // The detour through void(*)() is how C++ compilers accept casting one function pointer type to another.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Libraries built with another compiler than this program (plugins built with MSVC) share the
// universal C runtime, whose handlers are its own: without ours there, its abort and its reports end
// the process at once, without a dump. Only a runtime that is loaded already is of concern; its
// handlers are process-wide.
void HookUniversalRuntime() {
  const HMODULE runtime = GetModuleHandleW(L"ucrtbase.dll");
  if (runtime == nullptr) {
    return;
  }
  if (const auto set_error_mode = Lookup<SetErrorModeFunction>(runtime, "_set_error_mode")) {
    set_error_mode(_OUT_TO_STDERR);
  }
  if (const auto set_signal = Lookup<SetSignalFunction>(runtime, "signal")) {
    set_signal(SIGABRT, OnAbortSignal);
  }
  if (const auto set_pure_virtual = Lookup<SetPureVirtualCallHandlerFunction>(runtime, "_set_purecall_handler")) {
    set_pure_virtual(OnPureVirtualCall);
  }
  if (const auto set_invalid_parameter =
          Lookup<SetInvalidParameterHandlerFunction>(runtime, "_set_invalid_parameter_handler")) {
    set_invalid_parameter(OnInvalidParameter);
  }
}

void HookFailures() {
  // Without it, the system's (or Wine's) error reporting shows its dialog first.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  std::set_terminate(OnTerminate);
  // abort() shows a box of its own in a windowed program before it raises SIGABRT; on standard
  // error its words go nowhere a user sees.
  _set_error_mode(_OUT_TO_STDERR);
  std::signal(SIGABRT, OnAbortSignal);
  _set_purecall_handler(OnPureVirtualCall);
  _set_invalid_parameter_handler(OnInvalidParameter);
  HookUniversalRuntime();
}

}  // namespace

bool InstallCrashReporter(const CrashReporterSettings& settings) {
  static const bool installed = [&settings] {
    auto* const reporter = new Reporter(settings);
    if (!reporter->writer.Usable() || !reporter->crash_signal || !reporter->report_written) {
      delete reporter;
      return false;
    }
    const UniqueKernelHandle thread(CreateThread(nullptr, 0, WatchForCrash, reporter, 0, nullptr));
    if (!thread) {
      delete reporter;
      return false;
    }
    the_reporter.store(reporter);
    HookFailures();
    return true;
  }();
  return installed;
}
