/*
 * Tests StaticCtrl by drawing each control into a white bitmap through DrawStatic and checking the
 * pixels. The centring test compares a DT_EDITCONTROL control with a top-aligned copy moved down
 * by the expected offset. The picture and colour test probes single pixels at the picture's edges
 * and searches for the exact text colour. LineMeasurementTest switches on line measurement, draws
 * once so the control has a context with its font selected, and then checks the stored line widths
 * against whole-text extents measured by Width.
 */
#include "ui/static_ctrl.h"

#include <gtest/gtest.h>

#include <numeric>

#include "ui/common_dlg.h"
#include "ui/ui_test_support.h"

namespace ui {
namespace {

constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

platform::Bitmap DrawStatic(StaticCtrl& control, int width, int height) {
  platform::Bitmap frame(width, height);
  auto dc = platform::DrawContext::ForBitmap(frame);
  dc->FillSolidRect(RECT{0, 0, width, height}, platform::RGB(0xFF, 0xFF, 0xFF));
  // Each control paints over the white fill, so any non-white pixel afterwards comes from the
  // control.
  control.Draw(dc.get());
  return frame;
}

bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b) {
  // The sizes are compared first because std::equal reads a.pixel_count() pixels from b.
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.pixels(), a.pixels() + a.pixel_count(), b.pixels());
}

TEST(StaticCtrlDraw, EditControlCentresTwoLinesVertically) {
  // A positive height asks for the cell height: lines 16 pixels apart.
  auto font = std::make_unique<platform::Font>(platform::LogFont{16, 0, false, false, kUiFontFace});
  ASSERT_EQ(font->line_height(), 16);
  const std::wstring text = L"Quillar is ready\nto be installed";

  // With two 16-pixel lines the text is 32 pixels high, so centring leaves (60 - 32) / 2 = 14
  // pixels above it, and the text starts at 20 + 14 = 34.
  StaticCtrl centred(nullptr, 10, 20, 300, 80);  // 60 pixels high
  centred.SetFont(font.get());
  centred.SetTextFormat(platform::DT_WORDBREAK | platform::DT_EDITCONTROL);
  centred.SetText(text);
  const platform::Bitmap drawn = DrawStatic(centred, 320, 100);
  EXPECT_EQ(centred.GetTextRect().bottom - centred.GetTextRect().top, 32);

  // The same text drawn from the top of a rectangle 14 pixels lower gives the same pixels.
  StaticCtrl from_top(nullptr, 10, 34, 300, 80);
  from_top.SetFont(font.get());
  from_top.SetTextFormat(platform::DT_WORDBREAK);
  from_top.SetText(text);
  const platform::Bitmap expected = DrawStatic(from_top, 320, 100);
  EXPECT_TRUE(SamePixels(drawn, expected));
  // Two blank frames would also compare equal, so this checks that the centred control really drew
  // ink inside its rectangle.
  EXPECT_NE(testing_support::InkRows(drawn, RECT{10, 20, 300, 80}, kWhitePixel).first, -1);
}

TEST(StaticCtrlDraw, PictureAndTextColour) {
  platform::Bitmap picture(20, 10);
  std::fill(picture.pixels(), picture.pixels() + picture.pixel_count(), 0xFF123456u);
  StaticCtrl logo(nullptr, 5, 5, 25, 15);
  logo.SetBitmaps(&picture, nullptr, nullptr, nullptr);
  logo.SetDrawBitmap(1);
  const platform::Bitmap frame = DrawStatic(logo, 30, 20);
  EXPECT_EQ(frame.Pixel(5, 5), 0xFF123456u);
  // The picture covers x 5..24 and y 5..14, so (24, 14) is its last pixel and (25, 15) lies
  // outside it and stays white.
  EXPECT_EQ(frame.Pixel(24, 14), 0xFF123456u);
  EXPECT_EQ(frame.Pixel(25, 15), kWhitePixel);

  StaticCtrl label(nullptr, 0, 0, 200, 30);
  // Solid block characters should give pixels of exactly the text colour, which the search below
  // needs because it only accepts an exact match.
  label.SetText(L"██████");
  label.SetTextColor(platform::RGB(0xC0, 0, 0));
  const platform::Bitmap text = DrawStatic(label, 200, 30);
  bool red = false;
  for (int y = 0; y < 30 && !red; ++y) {
    for (int x = 0; x < 200 && !red; ++x) red = text.Pixel(x, y) == platform::ColorToPixel(platform::RGB(0xC0, 0, 0));
  }
  EXPECT_TRUE(red);
  label.SetVisible(false);
  // A hidden control draws nothing and returns 0, even with a null context.
  EXPECT_EQ(label.Draw(nullptr), 0);
}

class LineMeasurementTest : public testing::Test {
 protected:
  std::vector<int> Measure(const std::wstring& text, int width) {
    StaticCtrl control(nullptr, 0, 0, width, 200);
    control.SetFont(&font_);
    control.SetTextFormat(platform::DT_WORDBREAK);
    control.SetText(text);
    control.SetMeasureLines(true);
    // The widths come from drawing, so the draw must happen before GetLineWidths is read.
    DrawStatic(control, width, 200);
    return control.GetLineWidths();
  }
  int Width(const std::wstring& text) {
    // A 1x1 bitmap is enough, because it is only there to give a context in which to select the
    // font and measure.
    platform::Bitmap scratch(1, 1);
    auto dc = platform::DrawContext::ForBitmap(scratch);
    dc->SelectFont(&font_);
    return dc->GetTextExtent(text).cx;
  }

  platform::Font font_{platform::LogFont{-14, 0, false, false, kUiFontFace}};
};

TEST_F(LineMeasurementTest, ASingleLineGivesOneWidth) {
  const std::vector<int> widths = Measure(L"Install now", 400);
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(widths[0], Width(L"Install now"));
}

TEST_F(LineMeasurementTest, WordsWrapIntoLinesNoWiderThanTheText) {
  const std::wstring text = L"Create a shortcut on the desktop and start the program when the installation ends";
  const std::vector<int> widths = Measure(text, 200);
  ASSERT_GE(widths.size(), 3u);
  // The widths together cover the text (the spaces at the line breaks aside).
  const int total = std::accumulate(widths.begin(), widths.end(), 0);
  EXPECT_LE(total, Width(text));
  // Each line break may drop a space, so the lower bound allows two space widths per line. For
  // example, 4 lines with a 5-pixel space allow the total to fall 40 pixels short.
  EXPECT_GE(total, Width(text) - static_cast<int>(widths.size()) * Width(L" ") * 2);
  for (int w : widths) EXPECT_LE(w, 200);
}

TEST_F(LineMeasurementTest, TextWithoutSpacesWrapsBetweenCharacters) {
  const std::wstring text = L"安装完成后启动程序并在桌面上创建快捷方式以便以后使用";
  const std::vector<int> widths = Measure(text, 120);
  ASSERT_GE(widths.size(), 2u);
  for (int w : widths) {
    EXPECT_LE(w, 120);
    EXPECT_GT(w, 0);
  }
  // This text has no spaces, so a break drops nothing and the line widths must add up exactly to
  // the whole text's width.
  EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), Width(text));
}

}  // namespace
}  // namespace ui
