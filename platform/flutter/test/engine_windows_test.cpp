// The engine library's Windows-only functions: monitor DPI and the re-binding of standard streams.

#include <base_win/win32_owners.h>
#include <flutter_windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Display, DpiOfAMonitorIsWhatWindowsReportsForTheScreen) {
  // Per-monitor aware, so that neither function scales its answer to 96 for an unaware process.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const UniqueScreenDc screen(GetDC(nullptr));
  ASSERT_NE(screen, nullptr);
  const UINT screen_dpi = static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSX));

  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(primary), screen_dpi);
}

std::string ReadFile(const std::wstring& path) {
  std::string content;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    char buffer[256];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, read);
    fclose(file);
  }
  return content;
}

TEST(OutputStreams, StandardErrorFollowsTheProcessHandleAfterAResync) {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"res", 0, path), 0u);

  HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
  {
    const UniqueFileHandle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    SetStdHandle(STD_ERROR_HANDLE, file.get());
    FlutterDesktopResyncOutputStreams();
    fputs("resynced\n", stderr);
    fflush(stderr);
    SetStdHandle(STD_ERROR_HANDLE, original);
    FlutterDesktopResyncOutputStreams();
  }

  // Text mode: the line end is written as CR LF.
  EXPECT_EQ(ReadFile(path), "resynced\r\n");
  DeleteFileW(path);
}

}  // namespace
