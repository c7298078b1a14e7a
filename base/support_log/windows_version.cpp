#include "windows_version.h"

#include <windows.h>

namespace {

// RtlGetVersion, which every ntdll.dll has. Looked up by name because the SDK declares it only for
// drivers; GetVersionExW would do, but is deprecated and answers what the manifest lets it answer.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

std::string WindowsVersionText() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) {
    return "unknown";
  }
  // The detour through void(*)() is how C++ compilers accept casting one function pointer type to another.
  const auto get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (get_version == nullptr || get_version(&version) != 0) {
    return "unknown";
  }
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
         std::to_string(version.dwBuildNumber);
}
