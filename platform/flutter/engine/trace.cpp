#include "trace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void TraceEngineEvent(std::string_view event) {
  // Looked up each time: a test sets the variable after the engine library is loaded.
  const char* path = std::getenv("FLUTTER_STANDIN_TRACE");
  if (path == nullptr || *path == '\0') return;
  // Opened and closed per event, so that each line is on disk at once, even if the process dies
  // later. Binary: lines end in "\n" alone on every system.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "ab"));
  if (!file) return;
  std::fwrite(event.data(), 1, event.size(), file.get());
  std::fputc('\n', file.get());
}
