#ifndef TEST_SUPPORT_TEMPORARY_FILE_H_
#define TEST_SUPPORT_TEMPORARY_FILE_H_

#include <string>

// The path of a new, empty file in the system's temporary folder, its name starting with up to three
// characters of |prefix|. The caller deletes it.
std::wstring NewTemporaryFile(const wchar_t* prefix);

#endif  // TEST_SUPPORT_TEMPORARY_FILE_H_
