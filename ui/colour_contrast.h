// Colour contrast as the accessibility guidelines measure it: the ratio of two colours'
// relative luminances (sRGB), from 1:1 (the same) to 21:1 (black on white). The focus mark
// uses it to stay visible on whatever it is drawn over.
#pragma once

#include <cstdint>

#include "ui/ui_types.h"

namespace ui {

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(COLORREF color);
// (lighter + 0.05) / (darker + 0.05).
double ContrastRatio(COLORREF a, COLORREF b);
// An opaque bitmap pixel (0xAARRGGBB) as a colour.
COLORREF ColorOfPixel(std::uint32_t argb);
// What to draw over background so that it stands out by at least 3:1: preferred when it does,
// else black or white, whichever stands out more (one of them always reaches 4.58:1).
COLORREF ContrastingColor(COLORREF preferred, COLORREF background);

}  // namespace ui
