// Internal to the platform layer: the cairo surface over a Bitmap's pixels, and the Pango
// description behind a Font, for the files that draw with cairo, Pango and GTK.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <mutex>

#include "platform/draw_context.h"
#include "platform/gui_window_state.h"

namespace platform {

struct Bitmap::Surface {
  cairo_surface_t* surface = nullptr;
  ~Surface() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

struct Bitmap::Fine {
  int dpi = 96;
  std::unique_ptr<Bitmap> picture;  // the design size × dpi / 96, rounded up
};

// A design coordinate on the fine picture at dpi (rounded to the nearest pixel, so adjacent
// rectangles stay adjacent).
inline int FineEdge(int design, int dpi) { return static_cast<int>((static_cast<long long>(design) * dpi + 48) / 96); }

// The fine picture of target at dpi, brought up to date with its pixels (made when missing);
// null at 96 DPI. A drawing operation calls it before it changes the pixels, draws the same on
// the fine picture, then calls target.MarkFineCurrent().
Bitmap* FineFor(Bitmap& target, int dpi);

// Paints what a window of frame dpi shows of frame: its fine picture when that is current,
// otherwise the frame scaled (PaintFrame).
void PaintWindowFrame(cairo_t* cr, const Bitmap& frame, int dpi);

struct Font::Description {
  PangoFontDescription* description = nullptr;
  ~Description() {
    if (description != nullptr) pango_font_description_free(description);
  }
};

// The surface of bitmap, marked dirty (its pixels may have been written directly).
cairo_surface_t* SurfaceForDrawing(const Bitmap& bitmap);

// Paints frame onto cr as a window shows it: as it is at 96 DPI, otherwise scaled by dpi / 96
// with a smooth filter (edge pixels extended, so no border fades into the background).
void PaintFrame(cairo_t* cr, const Bitmap& frame, int dpi);

template <typename Fn>
void DrawContext::WithTarget(Fn&& fn) {
  if (window_) {
    {
      std::lock_guard<std::mutex> lock(window_->buffer_mutex);
      fn(window_->back_buffer());
    }
    window_->BufferChanged();
    return;
  }
  if (bitmap_ != nullptr) fn(*bitmap_);
}

}  // namespace platform
