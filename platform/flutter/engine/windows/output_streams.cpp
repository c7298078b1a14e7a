#include <base_win/win32_owners.h>
#include <flutter_windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

// Makes |stream| write to the process's current standard handle |which|. The C runtime binds its
// streams to the standard handles once, at start-up; a console opened later (or a SetStdHandle) is
// not seen until the stream's descriptor is pointed at the new handle.
void ResyncStream(FILE* stream, DWORD which) {
  HANDLE standard = GetStdHandle(which);
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return;
  fflush(stream);
  // A GUI process starts with no descriptor behind its streams: give the stream one to replace.
  if (_fileno(stream) < 0 && freopen("NUL", "w", stream) == nullptr) return;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return;
  }
  UniqueKernelHandle duplicate(copy);
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate.get()), _O_TEXT);
  if (descriptor < 0) return;
  duplicate.release();  // The descriptor owns it now; _close closes it.
  _dup2(descriptor, _fileno(stream));
  _close(descriptor);
}

}  // namespace

void FlutterDesktopResyncOutputStreams(void) {
  ResyncStream(stdout, STD_OUTPUT_HANDLE);
  ResyncStream(stderr, STD_ERROR_HANDLE);
}
