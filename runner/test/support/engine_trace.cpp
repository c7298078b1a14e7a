/*
 * Counts trace lines by whole text or by prefix, reading the file anew at each call.
 */
#include "engine_trace.h"

int EngineTrace::Count(const std::string& line) const {
  int count = 0;
  for (const std::string& traced : Lines()) {
    count += traced == line ? 1 : 0;
  }
  return count;
}

int EngineTrace::CountStartingWith(const std::string& prefix) const {
  int count = 0;
  for (const std::string& traced : Lines()) {
    // Searching backwards from position 0 can match only at the start.
    count += traced.rfind(prefix, 0) == 0 ? 1 : 0;
  }
  return count;
}

std::string FrameLine(long width, long height) {
  return "Frame " + std::to_string(width) + "x" + std::to_string(height);
}
