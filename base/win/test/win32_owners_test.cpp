// The file-handle owner's empty value: a failed CreateFileW leaves the owner empty, a successful one
// is closed when the owner goes, which a second, exclusive open of the same file shows. The window-class
// owner: empty when the class cannot be registered, and the class goes with the last owner it moved to.
#include "base_win/win32_owners.h"

#include <gtest/gtest.h>
#include <test_support/temporary_file.h>
#include <windows.h>

#include <string>
#include <utility>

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

constexpr wchar_t kClassName[] = L"base_win_owners_test_class";

bool ClassIsRegistered() {
  WNDCLASSW window_class{};
  return GetClassInfoW(GetModuleHandleW(nullptr), kClassName, &window_class) != FALSE;
}

WNDCLASSW TestClass() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  return window_class;
}

TEST(UniqueWindowClassTest, IsEmptyWhenRegistrationFailsAndUnregistersWithItsLastOwner) {
  UniqueWindowClass first(TestClass());
  ASSERT_TRUE(first);
  EXPECT_EQ(first.name(), kClassName);
  EXPECT_TRUE(ClassIsRegistered());

  // The name is taken for this module: RegisterClassW fails.
  const UniqueWindowClass again(TestClass());
  EXPECT_FALSE(again);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_TRUE(again.name().empty());

  UniqueWindowClass moved(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_TRUE(moved);
  first.reset();
  EXPECT_TRUE(ClassIsRegistered());

  UniqueWindowClass assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(ClassIsRegistered());
  assigned.reset();
  EXPECT_FALSE(ClassIsRegistered());
}

}  // namespace
