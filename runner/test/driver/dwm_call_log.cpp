#include "dwm_call_log.h"

#include <cstdio>
#include <fstream>

DwmCallLog::DwmCallLog() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t file[MAX_PATH];
  GetTempFileNameW(folder, L"dwm", 0, file);
  path = file;
  SetEnvironmentVariableW(L"TORQUENIX_DWM_LOG", path.c_str());
}

DwmCallLog::~DwmCallLog() {
  SetEnvironmentVariableW(L"TORQUENIX_DWM_LOG", nullptr);
  DeleteFileW(path.c_str());
}

std::vector<std::string> DwmCallLog::Lines() const {
  std::vector<std::string> lines;
  std::ifstream log(path.c_str());
  for (std::string line; std::getline(log, line);) {
    lines.push_back(line);
  }
  return lines;
}

int DwmCallLog::Loads() const {
  int loads = 0;
  for (const std::string& line : Lines()) {
    loads += line == "load" ? 1 : 0;
  }
  return loads;
}

std::vector<DwmAttributeCall> DwmCallLog::Calls() const {
  std::vector<DwmAttributeCall> calls;
  for (const std::string& line : Lines()) {
    unsigned long long window = 0;
    unsigned long attribute = 0;
    unsigned long value = 0;
    unsigned long size = 0;
    int visible = 0;
    if (std::sscanf(line.c_str(), "DwmSetWindowAttribute window=%llx attribute=%lu value=%lu size=%lu visible=%d",
                    &window, &attribute, &value, &size, &visible) == 5) {
      calls.push_back({reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window)), attribute, value, size, visible != 0});
    }
  }
  return calls;
}
