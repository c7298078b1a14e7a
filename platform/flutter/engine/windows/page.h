#ifndef TORQUENIX_ENGINE_WINDOWS_PAGE_H_
#define TORQUENIX_ENGINE_WINDOWS_PAGE_H_

#include <base_win/win32_owners.h>
#include <flutter_standin_app.h>
#include <windows.h>

#include <string>
#include <vector>

// The engine's copy of what the application asked the view to show.
struct Page {
  std::string heading;
  std::vector<std::string> lines;
  std::string card_title;
  std::vector<std::string> card_lines;
};

Page CopyPage(const FlutterStandinPage& page);

// A frame: |page| drawn on a bitmap of |size| pixels for a window at |dpi| (96 is 100 %). Null when
// the bitmap cannot be made.
UniqueGdiObject<HBITMAP> RenderPage(const Page& page, SIZE size, UINT dpi);

#endif  // TORQUENIX_ENGINE_WINDOWS_PAGE_H_
