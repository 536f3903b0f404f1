/*
 * Checks that a progress bar paints the expected numbers of filled and empty pixels along one row
 * of a memory frame, both from colours and from pictures. Also checks that setting the position
 * paints on an owner window straight away.
 */
#include "ui/process_ctrl.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace ui {
namespace {

constexpr COLORREF kFilled = platform::RGB(0xFF, 0, 0);
constexpr COLORREF kEmpty = platform::RGB(0, 0, 0xFF);
constexpr COLORREF kBorder = platform::RGB(0, 0xFF, 0);

TEST(ProcessCtrlDraw, FilledWidthIsTheTruncatedShareOfTheInnerWidth) {
  struct Case {
    int minimum, maximum, position, border;
    int filled;
  };
  // The bar spans x 5 to 607: the inner width is 602 with no border and 600 with a one-pixel
  // border. 50 of 0..100 over 600 gives 300, and 100 in 50..150 is halfway, 301 of 602.
  const Case cases[] = {
      {0, 100, 33, 0, 198},                                                 // 33 × 602 / 100 = 198.66
      {0, 100, 0, 0, 0},      {0, 100, 100, 0, 602}, {0, 100, 50, 1, 300},  // inner width 600
      {50, 150, 100, 0, 301},                                               // relative to the minimum
      {0, 0, 10, 0, 0},                                                     // an empty range fills nothing
      {0, 100, 150, 0, 602},                                                // beyond the range stays inside the bar
      {0, 100, -20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.position);
    platform::Bitmap frame(620, 30);
    auto dc = platform::DrawContext::ForBitmap(frame);
    // A null owner turns SetPos's own draw into a no-op, so only the explicit Draw below touches
    // the frame.
    ProcessCtrl bar(nullptr, 5, 10, 607, 20);
    bar.SetRange(c.minimum, c.maximum);
    bar.SetBarColors(kFilled, kEmpty);
    bar.SetBorder(c.border, kBorder);
    bar.SetPos(c.position);  // draws on the missing owner: nothing
    ASSERT_EQ(bar.Draw(dc.get()), 1);
    const int inner_left = 5 + c.border;
    const int inner_right = 607 - c.border;
    EXPECT_EQ(testing_support::CountPixels(frame, 15, 0, 620, platform::ColorToPixel(kFilled)), c.filled);
    EXPECT_EQ(testing_support::CountPixels(frame, 15, 0, 620, platform::ColorToPixel(kEmpty)),
              inner_right - inner_left - c.filled);
    if (c.filled > 0) {
      EXPECT_EQ(frame.Pixel(inner_left, 15), platform::ColorToPixel(kFilled));
    }
    // The fresh frame reads 0 here, so any colour at x 4 or x 607 means the bar painted outside
    // its rectangle.
    EXPECT_EQ(frame.Pixel(4, 15), 0u);    // nothing left of the bar
    EXPECT_EQ(frame.Pixel(607, 15), 0u);  // nor right of it
    if (c.border > 0) {
      EXPECT_EQ(frame.Pixel(5, 15), platform::ColorToPixel(kBorder));
    }
  }
}

TEST(ProcessCtrlDraw, PicturesDrawTheTrackThenTheFilledPart) {
  platform::Bitmap track(602, 10), fill(602, 10);
  std::fill(track.pixels(), track.pixels() + track.pixel_count(), 0xFF0000AAu);
  std::fill(fill.pixels(), fill.pixels() + fill.pixel_count(), 0xFFAA0000u);
  ProcessCtrl bar(nullptr, 0, 0, 602, 10);
  bar.SetBitmaps(&track, &fill, nullptr, nullptr);
  bar.SetDrawBitmap(1);
  platform::Bitmap frame(602, 10);
  auto dc = platform::DrawContext::ForBitmap(frame);
  bar.SetPos(33);
  bar.Draw(dc.get());
  // 33 of 0..100 over 602 pixels truncates to 198 fill pixels; the rest of the row shows the
  // track.
  EXPECT_EQ(testing_support::CountPixels(frame, 5, 0, 602, 0xFFAA0000u), 198);
  EXPECT_EQ(testing_support::CountPixels(frame, 5, 0, 602, 0xFF0000AAu), 602 - 198);
}

TEST(ProcessCtrlDraw, SetPosRedrawsOnTheOwnerWindowAtOnce) {
  testing_support::CommandRecorder owner;
  ProcessCtrl bar(owner.window(), 0, 0, 100, 10);
  bar.SetBarColors(kFilled, kEmpty);
  bar.SetPos(40);
  auto buffer = platform::CopyWindowBuffer(owner.window());
  // The pixels are read back from the window buffer without another Draw, so they come from SetPos
  // alone.
  EXPECT_EQ(testing_support::CountPixels(*buffer, 5, 0, 100, platform::ColorToPixel(kFilled)), 40);
}

}  // namespace
}  // namespace ui
