/*
 * Checks device-context drawing on plain bitmaps: clipping of fills and blits, text measurement,
 * line breaking, alignment, font fallback and PNG rejection. Each test wraps a bitmap in a context
 * with ForBitmap, draws, and inspects the result through Pixel or the returned sizes. The text
 * tests judge ink by changed or dark pixels, so they hold whatever glyph shapes the installed
 * fonts give.
 */
#include "platform/draw_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

TEST(DrawContextPixels, FillsAndBlitsAreClippedToBothBitmaps) {
  Bitmap target(10, 10);
  auto dc = DrawContext::ForBitmap(target);
  // The fill runs from -5 to 3, so only pixels 0 to 2 on each axis change. The color becomes an
  // opaque ARGB pixel, 0xFF112233.
  dc->FillSolidRect(RECT{-5, -5, 3, 3}, RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(target.Pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(target.Pixel(2, 2), 0xFF112233u);
  EXPECT_EQ(target.Pixel(3, 3), 0u);

  Bitmap source(4, 4);
  // Each source pixel holds its own index, y * 4 + x, so a copied value tells where it came from.
  // For example, 9 is (1, 2).
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) source.SetPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 4 + x));
  }
  // Partly outside the target on the right, partly outside the source at the bottom.
  dc->BitBlt(8, 7, 10, 10, &source, 1, 2);
  EXPECT_EQ(target.Pixel(8, 7), 0xFF000009u);  // source (1, 2)
  EXPECT_EQ(target.Pixel(9, 8), 0xFF00000Eu);  // source (2, 3)
  EXPECT_EQ(target.Pixel(8, 9), 0u);           // below the source's last row
  dc->BitBlt(-2, -1, 4, 4, &source, 0, 0);
  EXPECT_EQ(target.Pixel(0, 0), 0xFF000006u);  // source (2, 1)
  // A null source bitmap is ignored.
  dc->BitBlt(0, 0, 4, 4, static_cast<const Bitmap*>(nullptr), 0, 0);
  DrawContext::CreateMemory()->FillSolidRect(RECT{0, 0, 5, 5}, 0);  // no bitmap: nothing to do
}

TEST(DrawContextText, CalcRectMeasuresOneLineOrWrappedLines) {
  Font font(LogFont{-14, 0, false, false, L"DejaVu Sans"});
  Bitmap scratch(1, 1);
  auto dc = DrawContext::ForBitmap(scratch);
  dc->SelectFont(&font);
  // Every measured height is expected to be a whole number of these line heights.
  const int line = font.line_height();
  const SIZE word = dc->GetTextExtent(L"Quillar");
  EXPECT_GT(word.cx, 20);
  EXPECT_EQ(word.cy, line);

  RECT one{10, 10, 500, 100};
  // A single-line calculation shrinks the rectangle to the text's width and one line height.
  EXPECT_EQ(dc->DrawText(L"Quillar", &one, DT_SINGLELINE | DT_CALCRECT), line);
  EXPECT_EQ(one, (RECT{10, 10, 10 + word.cx, 10 + line}));

  RECT wrapped{0, 0, 120, 0};
  const int height =
      dc->DrawText(L"Quillar will be installed in the folder below", &wrapped, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(height, 3 * line);
  EXPECT_EQ(height % line, 0);
  EXPECT_LE(wrapped.right, 120);

  RECT lines{0, 0, 500, 0};
  // Without DT_SINGLELINE, a newline starts a second line.
  EXPECT_EQ(dc->DrawText(L"one\ntwo", &lines, DT_CALCRECT), 2 * line);
  RECT empty{0, 0, 100, 0};
  // Empty text returns 0, yet a single-line rectangle is still one line tall.
  EXPECT_EQ(dc->DrawText(L"", &empty, DT_SINGLELINE | DT_CALCRECT), 0);
  EXPECT_EQ(empty.bottom, line);
}

// The longest run of dark pixels along one row in rows [top, bottom).
int LongestDarkRun(const Bitmap& bitmap, int top, int bottom) {
  // The run starts again on each row, so only horizontal strokes count.
  int longest = 0;
  for (int y = top; y < bottom; ++y) {
    int run = 0;
    for (int x = 0; x < bitmap.width(); ++x) {
      // Only the green channel is read. Below 0x80 counts as dark.
      run = ((bitmap.Pixel(x, y) >> 8) & 0xFF) < 0x80 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(DrawContextText, ALongWordBreaksWithoutAnInsertedHyphen) {
  Font font(LogFont{-32, 0, false, false, L"DejaVu Sans"});
  const int line = font.line_height();
  auto draw = [&](const std::wstring& text, UINT format) {
    // The white background makes any ink show up as dark.
    auto bitmap = std::make_unique<Bitmap>(120, 4 * line);
    auto dc = DrawContext::ForBitmap(*bitmap);
    dc->FillSolidRect(RECT{0, 0, 120, 4 * line}, RGB(0xFF, 0xFF, 0xFF));
    dc->SelectFont(&font);
    dc->SetBkMode(TRANSPARENT);
    RECT rect{0, 0, 120, 4 * line};
    dc->DrawText(text, &rect, format);
    return bitmap;
  };
  // Letters l are upright strokes: only a hyphen makes a horizontal run of ink on a line.
  EXPECT_GE(LongestDarkRun(*draw(L"ll-ll", DT_SINGLELINE), 0, line), 8);
  // Forty l's cannot fit within 120 pixels, so the edit-control format must break the word. The
  // first line must then show no hyphen-length run.
  const auto broken = draw(std::wstring(40, L'l'), DT_WORDBREAK | DT_EDITCONTROL);
  ASSERT_GT(LongestDarkRun(*broken, line, 2 * line), 0) << "the word did not reach a second line";
  EXPECT_LT(LongestDarkRun(*broken, 0, line), 8);
}

TEST(DrawContextText, AlignmentPlacesTheInk) {
  Font font(LogFont{-14, 0, false, false, L"DejaVu Sans"});
  struct Case {
    UINT format;
    bool ink_left, ink_right, ink_top, ink_bottom;
  };
  // In a 300 × 60 box: left/right halves and top/bottom halves that hold ink.
  for (const Case& c :
       {Case{DT_SINGLELINE, true, false, true, false}, Case{DT_SINGLELINE | DT_RIGHT, false, true, true, false},
        Case{DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, false, true, false, true},
        Case{DT_BOTTOM, true, false, true, false}}) {  // bottom needs DT_SINGLELINE
    // The bitmap starts at 0 and the background is transparent, so any nonzero pixel is ink.
    Bitmap frame(300, 60);
    auto dc = DrawContext::ForBitmap(frame);
    dc->SelectFont(&font);
    dc->SetBkMode(TRANSPARENT);
    RECT box{0, 0, 300, 60};
    dc->DrawText(L"Setup", &box, c.format);
    bool left = false, right = false, top = false, bottom = false;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 300; ++x) {
        if (frame.Pixel(x, y) == 0) continue;
        (x < 150 ? left : right) = true;
        (y < 30 ? top : bottom) = true;
      }
    }
    EXPECT_EQ(left, c.ink_left) << c.format;
    EXPECT_EQ(right, c.ink_right) << c.format;
    EXPECT_EQ(top, c.ink_top) << c.format;
    EXPECT_EQ(bottom, c.ink_bottom) << c.format;
  }
}

TEST(Fonts, CjkFaceFallsBackToAnInstalledCjkSans) {
  Font yahei(LogFont{-14, 0, false, false, L"微软雅黑"});
  // A face name that is not installed reports a substitute family, never the name itself.
  EXPECT_NE(yahei.family(), "微软雅黑");
  EXPECT_FALSE(yahei.family().empty());
  Font installed(LogFont{-14, 0, false, false, L"DejaVu Sans"});
  EXPECT_EQ(installed.family(), "DejaVu Sans");
}

TEST(Pictures, DecodeRejectsWhatIsNotAPng) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  // Bytes that are not a PNG decode to null, and so does an id with no resource.
  EXPECT_EQ(DecodePng(junk), nullptr);
  EXPECT_EQ(LoadBitmapResource(99999), nullptr);
}

}  // namespace
}  // namespace platform
