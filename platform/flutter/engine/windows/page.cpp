/*
 * Draws a simple page of text into a bitmap with GDI. CopyPage first turns the caller's C strings
 * into an owned Page; RenderPage then creates a bitmap of the wanted size and lets PaintPage fill
 * it. Painting runs from top to bottom: each block of lines returns where the next may start, and
 * an optional card comes last. Lengths are given for 96 DPI and scaled while painting.
 */
#include "page.h"

#include <base_win/utf.h>

#include <algorithm>
#include <span>

namespace {

constexpr COLORREF kBackground = RGB(0xF3, 0xF5, 0xF8);
constexpr COLORREF kHeadingColor = RGB(0x14, 0x23, 0x45);
constexpr COLORREF kTextColor = RGB(0x37, 0x41, 0x51);
constexpr COLORREF kCardFill = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCardBorder = RGB(0xC4, 0xCC, 0xD8);
constexpr COLORREF kCardTitleColor = RGB(0x1D, 0x4E, 0xD8);

// Layout, in pixels at 96 DPI.
constexpr int kMargin = 32;
constexpr int kHeadingSize = 40;
constexpr int kCardTitleSize = 19;
constexpr int kTextSize = 16;
constexpr int kGap = 12;
constexpr int kCardPadding = 20;
// An upper limit: in a narrow window the card ends at the right margin instead.
constexpr int kCardMaxWidth = 640;
// RoundRect takes the full width and height of the corner ellipse, so 16 gives a radius of 8.
constexpr int kCardCornerDiameter = 16;

// A null line becomes an empty one, so it still takes up its height on the page.
std::vector<std::string> ToLines(const char* const* lines, size_t count) {
  std::vector<std::string> copy;
  for (size_t i = 0; i < count; ++i) copy.emplace_back(lines[i] != nullptr ? lines[i] : "");
  return copy;
}

// The negative height asks GDI for a character height; a positive one would mean the whole cell,
// including internal leading, and give smaller text.
UniqueGdiObject<HFONT> MakeFont(int pixel_height, int weight) {
  return UniqueGdiObject<HFONT>(CreateFontW(-pixel_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                            VARIABLE_PITCH | FF_SWISS, L"Segoe UI"));
}

// GetTextMetricsW measures the font selected into |dc|, so |font| has to be selected first.
int LineHeight(HDC dc, HFONT font) {
  const ScopedSelection selection(dc, font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  return metrics.tmHeight + metrics.tmExternalLeading;
}

// Writes |lines| one under another from |top| between |left| and |right|, cutting long ones short
// with an ellipsis. Gives the top of the line after the last.
int DrawLines(HDC dc, HFONT font, COLORREF color, std::span<const std::string> lines, int left, int right, int top) {
  const int line_height = LineHeight(dc, font);
  const ScopedSelection selection(dc, font);
  SetTextColor(dc, color);
  for (const std::string& line : lines) {
    // Undecodable bytes show as replacement characters: the page is for people to read.
    const std::wstring text = Utf16FromUtf8Replacing(line);
    RECT box{left, top, right, top + line_height};
    // DT_NOPREFIX keeps "&" as a plain character instead of underlining the one after it.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    top += line_height;
  }
  return top;
}

void FillBackground(HDC dc, SIZE size) {
  const UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(kBackground));
  const RECT all{0, 0, size.cx, size.cy};
  FillRect(dc, &all, brush.get());
}

// RoundRect fills with the selected brush and outlines with the selected pen, so both must stay
// selected until it returns.
void DrawCardBox(HDC dc, const RECT& box, int corner) {
  const UniqueGdiObject<HBRUSH> fill(CreateSolidBrush(kCardFill));
  const UniqueGdiObject<HPEN> border(CreatePen(PS_SOLID, 1, kCardBorder));
  const ScopedSelection brush_selection(dc, fill.get());
  const ScopedSelection pen_selection(dc, border.get());
  RoundRect(dc, box.left, box.top, box.right, box.bottom, corner, corner);
}

void PaintPage(HDC dc, SIZE size, UINT dpi, const Page& page) {
  // MulDiv rounds to the nearest pixel: at 144 DPI the margin of 32 becomes 48, and at 120 DPI the
  // card title size of 19 becomes 24 (23.75).
  const auto scaled = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
  const UniqueGdiObject<HFONT> heading_font = MakeFont(scaled(kHeadingSize), FW_BOLD);
  const UniqueGdiObject<HFONT> card_title_font = MakeFont(scaled(kCardTitleSize), FW_SEMIBOLD);
  const UniqueGdiObject<HFONT> text_font = MakeFont(scaled(kTextSize), FW_NORMAL);

  FillBackground(dc, size);
  // Without this, text would paint its own background box over the page and the card.
  SetBkMode(dc, TRANSPARENT);
  const int left = scaled(kMargin);
  // Keeps the width from going negative: at 96 DPI a page 50 wide would give 18, left of |left|,
  // so 32 is used and the width is 0.
  const int right = std::max(left, static_cast<int>(size.cx) - scaled(kMargin));
  int top = scaled(kMargin);
  top = DrawLines(dc, heading_font.get(), kHeadingColor, std::span(&page.heading, 1), left, right, top) + scaled(kGap);
  top = DrawLines(dc, text_font.get(), kTextColor, page.lines, left, right, top) + 2 * scaled(kGap);
  if (page.card_title.empty() && page.card_lines.empty()) return;

  const int padding = scaled(kCardPadding);
  // Must add up the same steps as the drawing below. At 96 DPI with two lines that is 40 of
  // padding, the title's height, 6 and two text lines.
  const int card_height = 2 * padding + LineHeight(dc, card_title_font.get()) + scaled(kGap) / 2 +
                          static_cast<int>(page.card_lines.size()) * LineHeight(dc, text_font.get());
  // At 96 DPI a page 1000 wide gives a card from 32 to 672; one 500 wide ends it at 468, the right
  // margin.
  const RECT card{left, top, std::min(right, left + scaled(kCardMaxWidth)), top + card_height};
  DrawCardBox(dc, card, scaled(kCardCornerDiameter));
  int card_top = DrawLines(dc, card_title_font.get(), kCardTitleColor, std::span(&page.card_title, 1),
                           card.left + padding, card.right - padding, card.top + padding);
  DrawLines(dc, text_font.get(), kTextColor, page.card_lines, card.left + padding, card.right - padding,
            card_top + scaled(kGap) / 2);
}

}  // namespace

// The result owns all its text, so |page| and its strings may go afterwards. Null heading or card
// title becomes empty.
Page CopyPage(const FlutterStandinPage& page) {
  return Page{page.heading != nullptr ? page.heading : "", ToLines(page.lines, page.line_count),
              page.card_title != nullptr ? page.card_title : "", ToLines(page.card_lines, page.card_line_count)};
}

// Gives null when the device context or the bitmap cannot be created; otherwise the caller owns
// the bitmap.
UniqueGdiObject<HBITMAP> RenderPage(const Page& page, SIZE size, UINT dpi) {
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  // A 32-bit top-down DIB: drawn the same whatever the screen's format, and needs no window DC.
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size.cx;
  format.bmiHeader.biHeight = -size.cy;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  UniqueGdiObject<HBITMAP> frame(CreateDIBSection(dc.get(), &format, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!frame) return nullptr;
  {
    // The inner scope ends the selection before the bitmap is handed out, since a bitmap can be
    // selected into only one device context at a time.
    const ScopedSelection selection(dc.get(), frame.get());
    PaintPage(dc.get(), size, dpi, page);
  }
  // GDI may batch drawing calls; this finishes them before anyone reads the bitmap's pixels
  // directly.
  GdiFlush();
  return frame;
}
