#ifndef BASE_WIN_FILE_VERSION_H_
#define BASE_WIN_FILE_VERSION_H_

#include <string>

// The four-part fixed file version of |program|'s version block ("19.1.1.410"): the one reading of it
// for the setup's helper and the stand-in application. Empty when the file has none or it cannot be read.
std::string FixedFileVersion(const std::wstring& program);

#endif  // BASE_WIN_FILE_VERSION_H_
