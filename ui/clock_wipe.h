// The setup window's download picture: two looks of the product picture (before and after)
// joined by a wipe that sweeps clockwise from the bottom centre as the download advances. A
// pure function over pixel buffers, called by the download view's painter (any thread; the
// caller owns the buffers).
#pragma once

#include <cstdint>

#include "platform/draw_context.h"

namespace ui {

// The side of the square pictures the wipe joins.
inline constexpr int kClockWipeSize = 311;

// Composes the wipe of before and after (both kClockWipeSize square) at percent (0 to 100)
// into frame with the picture's top-left at (x, y): below 50 % the picture starts as before,
// from 50 % as after, and the swept part is taken from the other look; at 100 % and above it is
// all after. Only the colour (low 24 bits) of the pictures' pixels is copied; the frame keeps
// its own alpha. Pixels outside frame are left out.
void ComposeClockWipe(const platform::Bitmap& before, const platform::Bitmap& after, int percent,
                      platform::Bitmap& frame, int x, int y);

}  // namespace ui
