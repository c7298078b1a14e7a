// Another process with a handle to TORQUENIX.exe's single-instance mutex, as any process has
// that waits for it or looks at it. It does not own the mutex. For the single-instance tests.
//   mutex_holder.exe <event name>
// Opens the mutex, then sets the named event so that the test knows, and stays until it is ended.
// Exits with 1 when the mutex or the event cannot be opened.
#include <base_win/win32_owners.h>
#include <torquenix/shared_names.h>
#include <windows.h>

namespace {

// Longer than any test keeps the holder.
constexpr DWORD kLifetimeMs = 60000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, kSingleInstanceMutexName));
  const UniqueKernelHandle held(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]));
  if (!mutex || !held || !SetEvent(held.get())) {
    return 1;
  }
  Sleep(kLifetimeMs);
  return 0;
}
