#ifndef RUNNER_SUPPORT_MINIDUMP_WRITER_H_
#define RUNNER_SUPPORT_MINIDUMP_WRITER_H_

#include <windows.h>

#include <base_win/win32_owners.h>

#include <filesystem>

// Writes a minidump of this process with the system's dbghelp.dll. The library is loaded when the
// writer is made, at start-up, so that writing a dump loads nothing while the process is failing.
class MinidumpWriter {
 public:
  // Loads dbghelp.dll from the system folder only: the program's own folder is not searched.
  MinidumpWriter();

  MinidumpWriter(const MinidumpWriter&) = delete;
  MinidumpWriter& operator=(const MinidumpWriter&) = delete;

  // False when dbghelp.dll or one of its functions is missing.
  bool Usable() const;

  // Writes the dump to |path| (replacing a file of that name) with the threads, the modules and the
  // memory the stacks refer to, and |exception| as the exception of the thread |thread_id|. Must be
  // called on another thread than |thread_id|. ERROR_SUCCESS, or the Win32 error that stopped it.
  DWORD Write(const std::filesystem::path& path, DWORD thread_id, EXCEPTION_POINTERS* exception) const;

 private:
  UniqueLibrary dbghelp_;
  FARPROC set_options_ = nullptr;
  FARPROC initialize_ = nullptr;
  FARPROC write_dump_ = nullptr;
};

#endif  // RUNNER_SUPPORT_MINIDUMP_WRITER_H_
