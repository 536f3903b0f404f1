// Pieces of the setup window's painting that only move pixels: copying a picture into the
// frame being composed, and showing a composed frame on the window around a native child box
// (so the frame never paints over it). Any thread; the caller owns frame and context.
#pragma once

#include "platform/draw_context.h"
#include "ui/ui_types.h"

namespace ui {

// Copies picture into frame with its top-left at (x, y), clipped to the frame.
void CopyPicture(platform::Bitmap& frame, const platform::Bitmap& picture, int x, int y);

// Copies the top-left width × height of frame to (0, 0) of target.
void BlitFrame(HDC target, const platform::Bitmap& frame, int width, int height);

// The same in four pieces (above, left of, right of and below hole) that leave hole's pixels
// on target as they are.
void BlitFrameAround(HDC target, const platform::Bitmap& frame, int width, int height, const RECT& hole);

}  // namespace ui
