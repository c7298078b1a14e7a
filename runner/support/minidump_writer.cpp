#include "minidump_writer.h"

// dbghelp.h needs the declarations of windows.h first.
#include <dbghelp.h>

namespace {

using SymSetOptionsFunction = DWORD(WINAPI*)(DWORD);
using SymInitializeFunction = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

// The detour through void(*)() is how C++ compilers accept casting one function pointer type to another.
template <typename Function>
Function As(FARPROC function) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(function));
}

// Small enough to send, enough for a stack trace with the locals that the stacks point at.
constexpr auto kDumpType = static_cast<MINIDUMP_TYPE>(MiniDumpWithIndirectlyReferencedMemory | MiniDumpWithThreadInfo |
                                                      MiniDumpWithUnloadedModules);

}  // namespace

MinidumpWriter::MinidumpWriter()
    : dbghelp_(LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
  if (dbghelp_) {
    set_options_ = GetProcAddress(dbghelp_.get(), "SymSetOptions");
    initialize_ = GetProcAddress(dbghelp_.get(), "SymInitialize");
    write_dump_ = GetProcAddress(dbghelp_.get(), "MiniDumpWriteDump");
  }
}

bool MinidumpWriter::Usable() const { return set_options_ != nullptr && initialize_ != nullptr && write_dump_ != nullptr; }

DWORD MinidumpWriter::Write(const std::filesystem::path& path, DWORD thread_id, EXCEPTION_POINTERS* exception) const {
  if (!Usable()) {
    return ERROR_PROC_NOT_FOUND;
  }
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return GetLastError();
  }
  const HANDLE process = GetCurrentProcess();
  // Without a symbol handler of its own, dbghelp looks for every module's symbols while it writes,
  // which takes many seconds; deferred, it looks for none.
  As<SymSetOptionsFunction>(set_options_)(SYMOPT_DEFERRED_LOADS);
  As<SymInitializeFunction>(initialize_)(process, nullptr, FALSE);
  MINIDUMP_EXCEPTION_INFORMATION exception_information{thread_id, exception, FALSE};
  if (!As<MiniDumpWriteDumpFunction>(write_dump_)(process, GetCurrentProcessId(), file.get(), kDumpType,
                                                  &exception_information, nullptr, nullptr)) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}
