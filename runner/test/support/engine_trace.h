#ifndef RUNNER_TEST_SUPPORT_ENGINE_TRACE_H_
#define RUNNER_TEST_SUPPORT_ENGINE_TRACE_H_

#include <string>
#include <vector>

#include "file_in_environment.h"

// The trace file of the engine library (FLUTTER_STANDIN_TRACE), in this process and in the programs
// started while it exists: one line per event, such as "Frame 1264x681", "ReloadSystemFonts", "RegistrarDestroyed
// VexoltPlugin" and "EngineDestroyed".
class EngineTrace {
 public:
  EngineTrace() = default;

  std::vector<std::string> Lines() const { return trace_.Lines(); }
  // How many lines are exactly |line|.
  int Count(const std::string& line) const;
  // How many lines start with |prefix|.
  int CountStartingWith(const std::string& prefix) const;

 private:
  FileInEnvironment trace_{L"FLUTTER_STANDIN_TRACE"};
};

// The trace's line for a frame of |width| by |height| pixels.
std::string FrameLine(long width, long height);

#endif  // RUNNER_TEST_SUPPORT_ENGINE_TRACE_H_
