// The file-handle owner's empty value: a failed CreateFileW leaves the owner empty, a successful one
// is closed when the owner goes, which a second, exclusive open of the same file shows.
#include "base_win/win32_owners.h"

#include <gtest/gtest.h>
#include <test_support/temporary_file.h>
#include <windows.h>

#include <string>

namespace {

UniqueFileHandle OpenExclusively(const std::wstring& path, DWORD disposition) {
  return UniqueFileHandle(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(UniqueFileHandleTest, IsEmptyAtInvalidHandleValue) {
  const UniqueFileHandle unset;
  EXPECT_FALSE(unset);
  EXPECT_EQ(static_cast<HANDLE>(unset.get()), INVALID_HANDLE_VALUE);

  const UniqueFileHandle missing = OpenExclusively(L"Z:\\no such folder\\no such file", OPEN_EXISTING);
  EXPECT_FALSE(missing);
}

TEST(UniqueFileHandleTest, ClosesTheFileWhenItGoes) {
  const std::wstring path = NewTemporaryFile(L"own");
  {
    UniqueFileHandle first = OpenExclusively(path, OPEN_EXISTING);
    ASSERT_TRUE(first);
    EXPECT_FALSE(OpenExclusively(path, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    first.reset();
    EXPECT_TRUE(OpenExclusively(path, OPEN_EXISTING));
  }
  DeleteFileW(path.c_str());
}

}  // namespace
