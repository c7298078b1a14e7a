/*
 * Turns the text lines of the record into counts and structs for the tests. Each query reads the
 * file anew, so it sees what has been written up to that moment, and lines of other forms are
 * passed over.
 */
#include "dwm_call_log.h"

#include <cstdio>

namespace {

HWND WindowOf(unsigned long long handle) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handle)); }

}  // namespace

int DwmCallLog::Loads() const {
  int loads = 0;
  for (const std::string& line : log_.Lines()) {
    loads += line == "load" ? 1 : 0;
  }
  return loads;
}

std::vector<DwmAttributeCall> DwmCallLog::Calls() const {
  std::vector<DwmAttributeCall> calls;
  for (const std::string& line : log_.Lines()) {
    unsigned long long window = 0;
    unsigned long attribute = 0;
    unsigned long value = 0;
    unsigned long size = 0;
    int visible = 0;
    // Only a line that yields all five fields counts, which leaves out a line cut short before its
    // last field.
    if (std::sscanf(line.c_str(), "DwmSetWindowAttribute window=%llx attribute=%lu value=%lu size=%lu visible=%d",
                    &window, &attribute, &value, &size, &visible) == 5) {
      calls.push_back({WindowOf(window), attribute, value, size, visible != 0});
    }
  }
  return calls;
}

std::vector<WindowShow> DwmCallLog::Shows() const {
  std::vector<WindowShow> shows;
  for (const std::string& line : log_.Lines()) {
    unsigned long long window = 0;
    int frames = 0;
    // The handle is read as hexadecimal: "show window=1a2b frames=3" gives window 0x1a2b and 3
    // frames.
    if (std::sscanf(line.c_str(), "show window=%llx frames=%d", &window, &frames) == 2) {
      shows.push_back({WindowOf(window), frames});
    }
  }
  return shows;
}
