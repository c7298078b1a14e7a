#ifndef RUNNER_TEST_DRIVER_STORED_PLACEMENT_H_
#define RUNNER_TEST_DRIVER_STORED_PLACEMENT_H_

#include <windows.h>

#include <cstdint>
#include <vector>

// The window placement that TORQUENIX.exe keeps under HKEY_CURRENT_USER, gone when a test starts and
// again when it ends, so that every other test starts the program as at its first start.
class StoredPlacement {
 public:
  StoredPlacement();
  ~StoredPlacement();

  StoredPlacement(const StoredPlacement&) = delete;
  StoredPlacement& operator=(const StoredPlacement&) = delete;

  // Writes the value |name| as it is given: any type, any bytes.
  bool Write(const wchar_t* name, DWORD type, const std::vector<uint8_t>& data) const;
  bool WriteDword(const wchar_t* name, uint32_t value) const;

  // Whether the program stored anything.
  bool Exists() const;

  static void Remove();
};

// The outer rectangle of the window at a first start at 96 DPI: origin (10, 10), size 1280 x 720.
inline constexpr RECT kFirstStartRect{10, 10, 1290, 730};

#endif  // RUNNER_TEST_DRIVER_STORED_PLACEMENT_H_
