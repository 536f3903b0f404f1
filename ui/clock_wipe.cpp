/*
 * Builds one frame of a clockwise wipe between two square pictures by copying rectangles. It first
 * copies the whole square from the look that dominates at this percent. It then copies rectangles
 * from the other look, whose edges come from the sine and cosine of the sweep angle. Each quarter
 * of the percent range uses its own set of rectangles. CopyBlock clips every rectangle to the
 * picture and to the frame, then copies colour only.
 */
#include "ui/clock_wipe.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr int kHalf = kClockWipeSize / 2;  // 155
constexpr int kCentre = kHalf + 1;         // 156
// Turns a unit sine or cosine into a pixel offset from the centre; a value of 1 gives 156.
constexpr float kScale = static_cast<float>(kCentre);
constexpr float kPi = 3.14159265f;

// The angle of a quarter's sweep, in single precision as the wipe has always been drawn.
float Angle(int percent_in_quarter) { return static_cast<float>(percent_in_quarter) * 2.0f * kPi / 100.0f; }
int FloorScaled(float value) { return static_cast<int>(std::floor(value * kScale)); }

// Copies the colour of source's pixels in columns [left, right) of rows [top, bottom) (picture
// coordinates, clipped to the picture and the frame) into frame at (x, y).
void CopyBlock(const platform::Bitmap& source, platform::Bitmap& frame, int x, int y, int left, int right, int top,
               int bottom) {
  // A negative x or y moves the start inward so that frame indices stay non-negative; for example,
  // x = -5 starts at picture column 5.
  left = std::max({left, 0, -x});
  // Stops at the narrowest of the square, the source and the part of the frame right of x.
  right = std::min({right, kClockWipeSize, source.width(), frame.width() - x});
  top = std::max({top, 0, -y});
  bottom = std::min({bottom, kClockWipeSize, source.height(), frame.height() - y});
  // An empty column range returns here; an empty row range just skips the loop.
  if (left >= right) return;
  for (int row = top; row < bottom; ++row) {
    const std::uint32_t* from = source.pixels() + static_cast<std::size_t>(row) * source.width();
    std::uint32_t* to = frame.pixels() + static_cast<std::size_t>(row + y) * frame.width() + x;
    for (int column = left; column < right; ++column) {
      // Keeps the frame's own alpha byte and takes the picture's 24 colour bits.
      to[column] = (to[column] & 0xFF000000u) | (from[column] & 0x00FFFFFFu);
    }
  }
}

}  // namespace

void ComposeClockWipe(const platform::Bitmap& before, const platform::Bitmap& after, int percent,
                      platform::Bitmap& frame, int x, int y) {
  const int size = kClockWipeSize;
  // At 100 or above, the whole square is after and no angle is needed.
  if (percent >= 100) {
    CopyBlock(after, frame, x, y, 0, size, 0, size);
    return;
  }
  // Below 50 the base is before and the swept part is added from after; from 50 the base is after
  // and the unswept part is restored from before.
  const platform::Bitmap& start = percent < 50 ? before : after;
  CopyBlock(start, frame, x, y, 0, size, 0, size);
  if (percent < 25) {
    const float theta = Angle(percent);
    // For example, at 12: theta 0.754, sin 0.685 becomes 106 and cos 0.729 becomes 113, so columns
    // [50, 156) of rows [268, 311) come from after.
    CopyBlock(after, frame, x, y, kCentre - FloorScaled(std::sin(theta)), kCentre, kHalf + FloorScaled(std::cos(theta)),
              kHalf + kCentre);
  } else if (percent < 50) {
    const float theta = Angle(percent - 25);
    CopyBlock(after, frame, x, y, 0, kCentre - FloorScaled(std::cos(theta)), kHalf - FloorScaled(std::sin(theta)),
              kHalf);
    // The whole bottom-left quarter was swept in the first quarter and stays after.
    CopyBlock(after, frame, x, y, 0, kCentre, kHalf, kHalf + kCentre);
  } else if (percent < 75) {
    const float theta = Angle(75 - percent);
    const int k = FloorScaled(std::sin(theta));
    const int n = kCentre - FloorScaled(std::cos(theta));
    // For example, at 62: theta 0.817 gives k 113 and n 156 - 106 = 50, so columns [261, 311) of
    // rows [43, 155) return to before.
    CopyBlock(before, frame, x, y, kCentre + kHalf - n, kCentre + kHalf, kCentre - k, kCentre - 1);
    // The whole bottom-right quarter is still unswept here.
    CopyBlock(before, frame, x, y, kCentre, kCentre + kHalf, kHalf, kHalf + kCentre);
  } else {
    const float theta = Angle(100 - percent);
    // The remaining wedge left of the bottom centre shrinks to nothing as percent nears 100.
    CopyBlock(before, frame, x, y, kCentre, kCentre + FloorScaled(std::sin(theta)), kHalf + FloorScaled(std::cos(theta)),
              kHalf + kCentre);
  }
}

}  // namespace ui
