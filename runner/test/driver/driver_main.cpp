#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char** argv) {
  // Window rectangles of other processes in physical pixels, as the program under test sees them.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
