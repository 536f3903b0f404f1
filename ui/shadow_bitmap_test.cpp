#include "ui/shadow_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

TEST(ShadowMakeBitmap, ThirtyPixelHaloFadesFromTheWindowEdgeAndNothingUnderTheWindow) {
  const int w = 200, h = 120;
  const ShadowStyle style;  // size 30, sharpness 30, darkness 30, #323232
  platform::Bitmap pixels(w + 60, h + 60);
  ShadowMakeBitmap(pixels, w, h, style);

  // Along the middle of each side, the alpha at distance k from the window's edge is the
  // linear fall of 30 over 31 steps, truncated: 29 next to the window, 0 at 30 pixels out.
  const int mid_x = 30 + w / 2;
  const int mid_y = 30 + h / 2;
  for (int k = 1; k <= 30; ++k) {
    const std::uint32_t expected = static_cast<std::uint32_t>((1 - k / 31.0) * 30);
    const std::uint32_t sides[] = {pixels.Pixel(30 - k, mid_y), pixels.Pixel(30 + w - 1 + k, mid_y),
                                   pixels.Pixel(mid_x, 30 - k), pixels.Pixel(mid_x, 30 + h - 1 + k)};
    for (std::uint32_t pixel : sides) {
      EXPECT_EQ(Alpha(pixel), expected) << "distance " << k;
      EXPECT_EQ(pixel, ShadowPixel(style.color, expected)) << "distance " << k;
    }
  }
  EXPECT_EQ(Alpha(pixels.Pixel(29, mid_y)), 29u);
  EXPECT_EQ(pixels.Pixel(0, mid_y), 0u);

  // Transparent under the window.
  for (int y = 30; y < 30 + h; ++y) {
    for (int x = 30; x < 30 + w; ++x) ASSERT_EQ(pixels.Pixel(x, y), 0u) << x << "," << y;
  }
  // The corners fade with the distance from the window's corner.
  EXPECT_EQ(Alpha(pixels.Pixel(0, 0)), 0u);
  EXPECT_EQ(Alpha(pixels.Pixel(29, 29)), static_cast<std::uint32_t>((1 - std::sqrt(2.0) / 31) * 30));
  EXPECT_EQ(pixels.Pixel(29, 29), pixels.Pixel(30 + w, 30 + h));
}

TEST(ShadowMakeBitmap, PremultipliedColour) {
  EXPECT_EQ(ShadowPixel(platform::RGB(0x32, 0x32, 0x32), 30), 0x1E050505u);  // 50 × 30 / 255 = 5
  EXPECT_EQ(ShadowPixel(platform::RGB(0xFF, 0x80, 0x00), 255), 0xFFFF8000u);
  EXPECT_EQ(ShadowPixel(platform::RGB(0xFF, 0xFF, 0xFF), 0), 0u);
}

TEST(ShadowMakeBitmap, OtherStylesStayInsideTheBitmapAndClearUnderTheWindow) {
  struct Case {
    int sharpness, size, x_offset, y_offset;
  };
  // A blur wider than the reach (the shape is eroded first), a reach wider than the blur (a
  // solid core), offsets, a tiny window.
  for (const Case& c : {Case{40, 10, 0, 0}, Case{5, 20, 0, 0}, Case{30, 30, 6, -4}, Case{12, 12, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "sharpness " << c.sharpness << " size " << c.size);
    ShadowStyle style;
    style.sharpness = static_cast<std::uint8_t>(c.sharpness);
    style.size = static_cast<std::int8_t>(c.size);
    style.x_offset = static_cast<std::int8_t>(c.x_offset);
    style.y_offset = static_cast<std::int8_t>(c.y_offset);
    // A window smaller than twice the erosion has no shadow left: it must still stay inside.
    for (auto [w, h] : {std::pair{200, 150}, std::pair{3, 2}}) {
      platform::Bitmap pixels(w + 2 * c.size, h + 2 * c.size);
      ShadowMakeBitmap(pixels, w, h, style);
      std::uint32_t darkest = 0;
      for (std::size_t i = 0; i < pixels.pixel_count(); ++i) darkest = std::max(darkest, Alpha(pixels.pixels()[i]));
      EXPECT_LE(darkest, 30u);
      if (w > 100) {
        EXPECT_GT(darkest, 0u);
      }
      // Under the window (moved by the offsets) nothing shows.
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(pixels.Pixel(x + c.size - c.x_offset, y + c.size - c.y_offset), 0u);
        }
      }
    }
  }
}

TEST(ShadowMakeBitmap, FollowsTheWindowShape) {
  // A window whose shape leaves out its top-right quarter: that corner gets the shadow.
  const int w = 100, h = 80;
  platform::Bitmap pixels(w + 60, h + 60);
  ShadowMakeBitmap(pixels, w, h, ShadowStyle{}, [](int x, int y) { return !(x >= 50 && y < 40); });
  EXPECT_GT(Alpha(pixels.Pixel(30 + 60, 30 + 35)), 0u);  // in the missing quarter, by its inner corner
  EXPECT_EQ(pixels.Pixel(30 + 99, 30), 0u);              // far into it: no shadow
  EXPECT_EQ(pixels.Pixel(30 + 20, 30 + 20), 0u);         // under the window
  EXPECT_GT(Alpha(pixels.Pixel(30 + 20, 29)), 0u);       // above the left half
}

}  // namespace
}  // namespace ui
