/*
 * Computes the sRGB relative luminance of a colour and the contrast ratio between two colours.
 * ContrastingColor uses that ratio to keep a preferred colour when it reaches 3:1 against a
 * background, and otherwise falls back to black or white.
 */
#include "ui/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  // Channels at or below 0.04045 (about 10 of 255) use the linear segment. For example, 128 gives
  // 0.502, then ((0.502 + 0.055) / 1.055)^2.4, about 0.216.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(COLORREF color) {
  return 0.2126 * Linear(platform::GetRValue(color)) + 0.7152 * Linear(platform::GetGValue(color)) +
         0.0722 * Linear(platform::GetBValue(color));
}

double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // The argument order does not matter: the lighter colour is always the numerator, so black
  // against white gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF ColorOfPixel(std::uint32_t argb) {
  // The alpha byte is dropped; only the red, green and blue bytes are kept.
  return platform::RGB(static_cast<std::uint8_t>((argb >> 16) & 0xFF), static_cast<std::uint8_t>((argb >> 8) & 0xFF),
                       static_cast<std::uint8_t>(argb & 0xFF));
}

COLORREF ContrastingColor(COLORREF preferred, COLORREF background) {
  if (ContrastRatio(preferred, background) >= 3.0) return preferred;
  const COLORREF black = platform::RGB(0, 0, 0);
  const COLORREF white = platform::RGB(255, 255, 255);
  // On a tie, black is chosen.
  return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

}  // namespace ui
