#ifndef RUNNER_WIN32_HANDLES_H_
#define RUNNER_WIN32_HANDLES_H_

#include <windows.h>

#include <memory>
#include <type_traits>

// Owners of the Win32 handles that the program opens and must give back.

struct KernelHandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueKernelHandle = std::unique_ptr<void, KernelHandleCloser>;

struct LibraryFreer {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

// Memory that a system function allocated with LocalAlloc for its caller.
struct LocalMemoryFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using UniqueLocalMemory = std::unique_ptr<T, LocalMemoryFreer>;

#endif  // RUNNER_WIN32_HANDLES_H_
