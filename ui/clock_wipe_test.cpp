#include "ui/clock_wipe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

constexpr int N = kClockWipeSize;
// The pictures sit at (3, 5) of a frame a little larger than they are.
constexpr int kX = 3, kY = 5;
constexpr std::uint32_t kFrameFill = 0xFF0000FFu;

// Every pixel of each look is different, and the looks differ from each other; the alpha byte
// (0x37) must never reach the frame.
std::uint32_t BeforePixel(int column, int row) { return 0x37100000u + static_cast<std::uint32_t>(row * N + column); }
std::uint32_t AfterPixel(int column, int row) { return 0x37800000u + static_cast<std::uint32_t>(row * N + column); }

platform::Bitmap Look(std::uint32_t (*pixel)(int, int)) {
  platform::Bitmap look(N, N);
  for (int row = 0; row < N; ++row)
    for (int column = 0; column < N; ++column) look.SetPixel(column, row, pixel(column, row));
  return look;
}

// The wipe's rule, pixel by pixel: whether (column, row) shows the second look at percent.
bool ShowsAfter(int percent, int column, int row) {
  if (percent >= 100) return true;
  const float pi = 3.14159265f;
  const float scale = 156.0f;
  auto f = [&](float v) { return static_cast<int>(std::floor(v * scale)); };
  auto inside = [&](int left, int right, int top, int bottom) {
    return column >= left && column < right && row >= top && row < bottom;
  };
  if (percent < 25) {
    const float t = percent * 2 * pi / 100;
    return inside(156 - f(std::sin(t)), 156, 155 + f(std::cos(t)), 311);
  }
  if (percent < 50) {
    const float t = (percent - 25) * 2 * pi / 100;
    return inside(0, 156 - f(std::cos(t)), 155 - f(std::sin(t)), 155) || inside(0, 156, 155, 311);
  }
  if (percent < 75) {
    const float t = (75 - percent) * 2 * pi / 100;
    return !(inside(311 - (156 - f(std::cos(t))), 311, 156 - f(std::sin(t)), 155) || inside(156, 311, 155, 311));
  }
  const float t = (100 - percent) * 2 * pi / 100;
  return !inside(156, 156 + f(std::sin(t)), 155 + f(std::cos(t)), 311);
}

platform::Bitmap Wipe(int percent) {
  static const platform::Bitmap before = Look(&BeforePixel);
  static const platform::Bitmap after = Look(&AfterPixel);
  platform::Bitmap frame(N + 10, N + 10);
  std::fill(frame.pixels(), frame.pixels() + frame.pixel_count(), kFrameFill);
  ComposeClockWipe(before, after, percent, frame, kX, kY);
  return frame;
}

TEST(ClockWipe, EveryPixelFollowsTheSweepAtEachStep) {
  for (int percent : {0, 12, 25, 37, 50, 62, 75, 87, 99, 100}) {
    const platform::Bitmap frame = Wipe(percent);
    int mismatches = 0;
    for (int row = 0; row < N && mismatches < 5; ++row) {
      for (int column = 0; column < N && mismatches < 5; ++column) {
        const std::uint32_t source = ShowsAfter(percent, column, row) ? AfterPixel(column, row) : BeforePixel(column, row);
        const std::uint32_t expected = 0xFF000000u | (source & 0x00FFFFFFu);
        if (frame.Pixel(kX + column, kY + row) != expected) {
          ++mismatches;
          ADD_FAILURE() << percent << "%: pixel (" << column << ", " << row << ")";
        }
      }
    }
  }
}

// Points whose look follows from the sweep's geometry alone (no trigonometry), one or more per
// quarter, so a reference that drifted with the code would still be caught.
TEST(ClockWipe, QuartersChangeLookClockwiseFromTheBottomCentre) {
  struct Case {
    int percent, column, row;
    bool after;
  } cases[] = {
      {0, 150, 310, false},  {0, 10, 10, false},    {12, 120, 300, true},  {12, 120, 200, false},
      {12, 200, 300, false}, {25, 10, 300, true},   {25, 155, 155, true},  {25, 10, 100, false},
      {37, 20, 100, true},   {37, 100, 100, false}, {37, 100, 200, true},  {50, 10, 10, true},
      {50, 155, 200, true},  {50, 300, 10, false},  {50, 300, 300, false}, {62, 200, 100, true},
      {62, 280, 100, false}, {62, 200, 200, false}, {75, 200, 100, true},  {75, 200, 200, false},
      {87, 200, 200, true},  {87, 200, 300, false}, {87, 290, 300, true},  {99, 160, 310, false},
      {99, 160, 300, true},  {99, 10, 10, true},    {100, 200, 300, true}, {100, 0, 0, true},
  };
  for (const Case& c : cases) {
    const platform::Bitmap frame = Wipe(c.percent);
    const std::uint32_t expected = 0xFF000000u | ((c.after ? AfterPixel(c.column, c.row) : BeforePixel(c.column, c.row)) &
                                                  0x00FFFFFFu);
    EXPECT_EQ(frame.Pixel(kX + c.column, kY + c.row), expected)
        << c.percent << "% at (" << c.column << ", " << c.row << ")";
  }
}

TEST(ClockWipe, LeavesTheFrameOutsideThePictureAndClipsAtItsEdge) {
  for (int percent : {0, 75, 100}) {
    const platform::Bitmap frame = Wipe(percent);
    for (int row = 0; row < frame.height(); ++row) {
      for (int column = 0; column < frame.width(); ++column) {
        const bool in_picture = column >= kX && column < kX + N && row >= kY && row < kY + N;
        if (!in_picture) {
          ASSERT_EQ(frame.Pixel(column, row), kFrameFill) << percent << "% (" << column << ", " << row << ")";
        }
      }
    }
  }
  // A frame smaller than the picture takes what fits.
  const platform::Bitmap before = Look(&BeforePixel);
  const platform::Bitmap after = Look(&AfterPixel);
  platform::Bitmap small(40, 30);
  ComposeClockWipe(before, after, 100, small, -5, -7);
  // The new frame is transparent black: its alpha stays, the colour comes from the picture.
  EXPECT_EQ(small.Pixel(0, 0), AfterPixel(5, 7) & 0x00FFFFFFu);
  EXPECT_EQ(small.Pixel(39, 29), AfterPixel(44, 36) & 0x00FFFFFFu);
}

}  // namespace
}  // namespace ui
