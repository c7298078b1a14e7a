/*
 * Puts the folder from the environment before a name; without the variable, the name stays
 * relative.
 */
#include "certificate_files.h"

#include <cstdlib>

std::wstring CertificateFile(const std::wstring& name) {
  const wchar_t* folder = _wgetenv(L"TORQUENIX_TEST_CERTIFICATES");
  return folder == nullptr ? name : std::wstring(folder) + L"\\" + name;
}
