// The picture of a window's drop shadow: a pure function over pixels.
//
// The shadow is the window's shape, shrunk where the blur is wider than the shadow reaches,
// then grown again with a round blur kernel along its edges, filled solid inside, and cut
// out under the window itself so only the outer ring shows. Pixels are premultiplied ARGB
// (alpha in the top byte, red in bits 16 to 23, blue in bits 0 to 7).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/draw_context.h"
#include "ui/ui_types.h"

namespace ui {

struct ShadowStyle {
  std::uint8_t darkness = 30;   // alpha of the darkest shadow pixel
  std::uint8_t sharpness = 30;  // width over which the shadow fades, pixels
  std::int8_t size = 30;        // how far the shadow reaches beyond the window, pixels
  std::int8_t x_offset = 0;
  std::int8_t y_offset = 0;
  COLORREF color = platform::RGB(0x32, 0x32, 0x32);
};

// Whether the window's pixel (x, y) belongs to its shape (its window region); an empty
// function means the whole rectangle.
using WindowShape = std::function<bool(int x, int y)>;

// The premultiplied shadow pixel of alpha in colour.
std::uint32_t ShadowPixel(COLORREF color, std::uint32_t alpha);

// Fills pixels, which must be (window_width + 2·size) × (window_height + 2·size) and cleared
// to 0, with the shadow of a window of that size. Pixels outside the bitmap are never written,
// whatever the style.
void ShadowMakeBitmap(platform::Bitmap& pixels, int window_width, int window_height, const ShadowStyle& style,
                      const WindowShape& shape = {});

}  // namespace ui
