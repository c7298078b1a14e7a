#ifndef RUNNER_TEST_IMPORT_PATCH_H_
#define RUNNER_TEST_IMPORT_PATCH_H_

#include <windows.h>

// Points this program's import of |function| from |library| at |replacement| for as long as the
// object lives, so that a test sees the calls that the program's own code makes to a system function.
// Calls from the system's libraries are not affected.
class ImportPatch {
 public:
  ImportPatch(const char* library, const char* function, void* replacement);
  ~ImportPatch();

  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  // The address the import held before; null when the program does not import the function.
  void* Original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

#endif  // RUNNER_TEST_IMPORT_PATCH_H_
