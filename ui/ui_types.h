// The GUI vocabulary the skinned windows are written in, taken from the platform layer: window
// handles, messages and their parameters, rectangles, colours, and handles of the drawing
// objects (bitmaps, fonts, device contexts) that controls use but never own.
#pragma once

#include "platform/draw_context.h"
#include "platform/gui_types.h"

namespace ui {

using platform::COLORREF;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::POINT;
using platform::RECT;
using platform::SIZE;
using platform::UINT;
using platform::WPARAM;

// Handles: owners create the objects (and delete them); controls only select and draw them.
using HBITMAP = const platform::Bitmap*;
using HFONT = const platform::Font*;
using HDC = platform::DrawContext*;

}  // namespace ui
