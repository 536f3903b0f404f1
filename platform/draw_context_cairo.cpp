// Bitmaps, PNG pictures and the pixel operations of device contexts (fills and blits), on
// cairo image surfaces over the bitmaps' own pixels.
#include <cairo.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/cairo_surface.h"
#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "platform/resources.h"

namespace platform {
namespace {

// Cursor that cairo's PNG stream reader advances over the given bytes; offset counts the bytes
// already handed out.
struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

// cairo asks for exactly length bytes at a time, so a short tail is a read error rather than a
// partial read. The offset only moves after the check, so it never passes the end. A request for 8
// bytes from a 5-byte buffer fails at once.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Clips a copy or fill of w x h at (x, y) to a target of tw x th, moving the source origin
// (sx, sy) along; false when nothing is left.
bool ClipToTarget(int& x, int& y, int& w, int& h, int& sx, int& sy, int tw, int th) {
  // A negative edge cuts the overhang from the size and moves the source origin by the same
  // amount. For example, x = -5, w = 8, sx = 0 becomes x = 0, w = 3, sx = 5.
  if (x < 0) {
    w += x;
    sx -= x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    sy -= y;
    y = 0;
  }
  // The far edges are cut to the target. For example, x = 8, w = 10 on a target 10 wide leaves w =
  // 2.
  w = std::min(w, tw - x);
  h = std::min(h, th - y);
  // Also false when the caller's size was zero or negative to begin with.
  return w > 0 && h > 0;
}

// Pictures decoded once per process. Never destroyed: a thread the process leaves running may
// still load one while it exits.
struct Pictures {
  // Guards the whole lookup-or-decode in LoadBitmapResource, so each id is decoded at most once
  // even when threads race.
  std::mutex mutex;
  // Decoded pictures by resource id. They are const and shared; callers get their own copies.
  std::map<int, std::shared_ptr<const Bitmap>> decoded;
};
Pictures& ThePictures() {
  static Pictures* const pictures = new Pictures();
  return *pictures;
}

}  // namespace

// Negative sizes clamp to 0, and every pixel starts as 0. The size_t product keeps large sizes
// from overflowing int.
Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

Bitmap::~Bitmap() = default;

// cairo draws into image surfaces synchronously, so the pixels are always current.
Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {}

// Reads outside the bitmap give 0. Pixels are stored row by row, y * width + x.
std::uint32_t Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

// Writes outside the bitmap are ignored. A write marks the fine picture stale, so the next FineFor
// repaints it from these pixels.
void Bitmap::SetPixel(int x, int y, std::uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
  fine_stale_ = true;
}

// Replacing the fine picture marks it stale, so FineFor fills the blank new picture from the
// pixels before it is used.
void Bitmap::SetFine(std::unique_ptr<Fine> fine) const {
  fine_ = std::move(fine);
  fine_stale_ = true;
}

// Keeps the top-left overlap of the old pixels; the rest is 0. For example, 4 x 4 to 2 x 6 keeps 2
// columns of 4 rows, and rows 4 and 5 are new.
void Bitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  std::vector<std::uint32_t> resized(static_cast<std::size_t>(width) * height, 0u);
  const int copy_w = std::min(width, width_);
  const int copy_h = std::min(height, height_);
  for (int y = 0; y < copy_h; ++y) {
    memcpy(&resized[static_cast<std::size_t>(y) * width], &pixels_[static_cast<std::size_t>(y) * width_],
           static_cast<std::size_t>(copy_w) * 4);
  }
  // The surface points into the old buffer and the fine picture has the old size, so both are
  // dropped. They are made again on demand.
  surface_.reset();
  fine_.reset();
  pixels_.swap(resized);
  width_ = width;
  height_ = height;
}

// Built on first use over pixels_ itself, with a stride of width * 4 to match the packed rows.
// cairo drawing and direct pixel writes therefore change the same memory.
Bitmap::Surface& Bitmap::surface() const {
  if (!surface_) {
    surface_ = std::make_unique<Surface>();
    // cairo wants a valid pointer even for an empty picture.
    static std::uint32_t empty_pixel = 0;
    unsigned char* data = pixels_.empty()
                              ? reinterpret_cast<unsigned char*>(&empty_pixel)
                              : reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels_.data()));
    surface_->surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
  }
  return *surface_;
}

// Direct writes (fills, memmove, SetPixel) bypass cairo. Marking the surface dirty before each
// cairo use makes cairo read the pixels again.
cairo_surface_t* SurfaceForDrawing(const Bitmap& bitmap) {
  cairo_surface_t* surface = bitmap.surface().surface;
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Draws a 96-DPI bitmap scaled to dpi. At 144 DPI the scale is 1.5, so 100 x 40 covers 150 x 60.
// Save and restore keep the scale and source from outliving the call.
void PaintFrame(cairo_t* cr, const Bitmap& frame, int dpi) {
  cairo_save(cr);
  if (dpi != 96) {
    const double scale = dpi / 96.0;
    cairo_scale(cr, scale, scale);
  }
  cairo_set_source_surface(cr, SurfaceForDrawing(frame), 0, 0);
  if (dpi != 96) {
    cairo_pattern_t* source = cairo_get_source(cr);
    // A smoothing filter for the scale, and padding so the edges repeat border pixels instead of
    // fading to transparent.
    cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
  }
  cairo_paint(cr);
  cairo_restore(cr);
}

// Returns the target's high-resolution companion, or null at 96 DPI or for an empty target. The
// size rounds up: width 7 at 120 DPI gives (840 + 95) / 96 = 9, the ceiling of 8.75. long long
// keeps the product from overflowing.
Bitmap* FineFor(Bitmap& target, int dpi) {
  if (dpi == 96 || target.pixel_count() == 0) return nullptr;
  const int width = static_cast<int>((static_cast<long long>(target.width()) * dpi + 95) / 96);
  const int height = static_cast<int>((static_cast<long long>(target.height()) * dpi + 95) / 96);
  Bitmap::Fine* fine = target.fine();
  // Rebuilt when missing, made for another DPI, or of another size.
  if (fine == nullptr || fine->dpi != dpi || fine->picture->width() != width || fine->picture->height() != height) {
    auto made = std::make_unique<Bitmap::Fine>();
    made->dpi = dpi;
    made->picture = std::make_unique<Bitmap>(width, height);
    fine = made.get();
    target.SetFine(std::move(made));
  }
  // A stale fine picture is repainted whole from the coarse pixels. SOURCE replaces its contents
  // instead of blending over them. The flush lets callers then write its memory directly.
  if (target.fine_stale()) {
    // What was written pixel by pixel is taken over scaled; drawing from now on is sharp.
    cairo_t* cr = cairo_create(SurfaceForDrawing(*fine->picture));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    PaintFrame(cr, target, dpi);
    cairo_destroy(cr);
    cairo_surface_flush(fine->picture->surface().surface);
    target.MarkFineCurrent();
  }
  return fine->picture.get();
}

// A current fine picture at this DPI is already at device resolution and is painted unscaled.
// Otherwise the coarse frame is scaled.
void PaintWindowFrame(cairo_t* cr, const Bitmap& frame, int dpi) {
  const Bitmap::Fine* fine = frame.fine();
  if (dpi != 96 && fine != nullptr && fine->dpi == dpi && !frame.fine_stale()) {
    cairo_set_source_surface(cr, SurfaceForDrawing(*fine->picture), 0, 0);
    cairo_paint(cr);
    return;
  }
  PaintFrame(cr, frame, dpi);
}

// An empty requested size or an empty frame yields a blank picture of the requested size. SOURCE
// copies the frame's alpha rather than blending it.
std::unique_ptr<Bitmap> RenderFramePicture(const Bitmap& frame, SIZE size, int dpi) {
  auto picture = std::make_unique<Bitmap>(size.cx, size.cy);
  if (picture->pixel_count() == 0 || frame.pixel_count() == 0) return picture;
  cairo_t* cr = cairo_create(SurfaceForDrawing(*picture));
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  PaintWindowFrame(cr, frame, dpi);
  cairo_destroy(cr);
  cairo_surface_flush(picture->surface().surface);
  return picture;
}

// Returns null for bytes cairo cannot decode and for pixel formats other than ARGB32 and RGB24.
std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
  PngReader reader{bytes, 0};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  const cairo_format_t format = cairo_image_surface_get_format(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  auto bitmap = std::make_unique<Bitmap>(width, height);
  // The pixel data is only read after a flush.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // RGB24 leaves the top byte of each pixel undefined, so it is forced opaque. ARGB32 pixels are
  // copied unchanged.
  const std::uint32_t alpha = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0u;
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through cairo's stride, which may be wider than width * 4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint32_t* out = bitmap->pixels() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) out[x] = row[x] | alpha;
  }
  cairo_surface_destroy(image);
  return bitmap;
}

bool SavePng(const Bitmap& bitmap, const std::string& path) {
  if (bitmap.width() == 0 || bitmap.height() == 0) return false;
  // Written from a private copy, so the caller's bitmap gets no surface and is not marked dirty.
  Bitmap copy(bitmap);
  cairo_surface_t* surface = SurfaceForDrawing(copy);
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A missing resource or an undecodable picture returns null and caches nothing, so a later call
// tries again. The lock is held while decoding, so loads of different ids wait for each other.
std::unique_ptr<Bitmap> LoadBitmapResource(int id) {
  std::shared_ptr<const Bitmap> picture;
  {
    Pictures& pictures = ThePictures();
    std::lock_guard<std::mutex> lock(pictures.mutex);
    auto it = pictures.decoded.find(id);
    if (it != pictures.decoded.end()) {
      picture = it->second;
    } else {
      const auto bytes = FindResource("PNG", id);
      if (!bytes) return nullptr;
      std::unique_ptr<Bitmap> decoded = DecodePng(*bytes);
      if (!decoded) return nullptr;
      picture = std::shared_ptr<const Bitmap>(std::move(decoded));
      pictures.decoded.emplace(id, picture);
    }
  }
  // Each caller gets its own copy to draw into, leaving the cached picture unchanged.
  return std::make_unique<Bitmap>(*picture);
}

std::unique_ptr<DrawContext> DrawContext::CreateMemory() { return std::unique_ptr<DrawContext>(new DrawContext()); }

// Stores only the bitmap's address; the bitmap must outlive the context.
std::unique_ptr<DrawContext> DrawContext::ForBitmap(Bitmap& bitmap) {
  auto dc = CreateMemory();
  dc->bitmap_ = &bitmap;
  return dc;
}

std::unique_ptr<DrawContext> DrawContext::ForWindow(std::shared_ptr<Window> window) {
  std::unique_ptr<DrawContext> dc(new DrawContext());
  dc->window_ = std::move(window);
  return dc;
}

DrawContext::~DrawContext() = default;

// A window context keeps its target and returns null. Otherwise the previous bitmap is returned,
// as in GDI's selection calls.
Bitmap* DrawContext::SelectBitmap(Bitmap* bitmap) {
  if (window_) return nullptr;
  Bitmap* previous = bitmap_;
  bitmap_ = bitmap;
  return previous;
}

// Each setter returns the value it replaces, so callers can restore it.
const Font* DrawContext::SelectFont(const Font* font) {
  const Font* previous = font_;
  font_ = font;
  return previous;
}

COLORREF DrawContext::SetTextColor(COLORREF color) {
  const COLORREF previous = text_color_;
  text_color_ = color;
  return previous;
}

int DrawContext::SetBkMode(int mode) {
  const int previous = bk_mode_;
  bk_mode_ = mode;
  return previous;
}

COLORREF DrawContext::SetBkColor(COLORREF color) {
  const COLORREF previous = bk_color_;
  bk_color_ = color;
  return previous;
}

// Only the horizontal and vertical DPI are answered; every other index gives 0.
int DrawContext::GetDeviceCaps(int index) const {
  if (index == LOGPIXELSX || index == LOGPIXELSY) return ScreenDpi();
  return 0;
}

// The window's back buffer size is read under its buffer lock.
SIZE DrawContext::GetTargetSize() const {
  if (window_) {
    std::lock_guard<std::mutex> lock(window_->buffer_mutex);
    return SIZE{window_->back_buffer().width(), window_->back_buffer().height()};
  }
  if (bitmap_ != nullptr) return SIZE{bitmap_->width(), bitmap_->height()};
  return SIZE{0, 0};
}

// A window uses the DPI of its frame; a memory context uses the screen's.
int DrawContext::FineDpi() const { return window_ ? window_->frame_dpi.load() : ScreenDpi(); }

void DrawContext::FillSolidRect(const RECT& rect, COLORREF color) {
  const std::uint32_t pixel = ColorToPixel(color);
  const int dpi = FineDpi();
  WithTarget([&](Bitmap& target) {
    int x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top, sx = 0, sy = 0;
    if (!ClipToTarget(x, y, w, h, sx, sy, target.width(), target.height())) return;
    // The fine picture is brought current before the fill, so the fill then applies to both
    // resolutions the same way.
    Bitmap* fine = FineFor(target, dpi);
    for (int row = y; row < y + h; ++row) {
      std::uint32_t* line = target.pixels() + static_cast<std::size_t>(row) * target.width() + x;
      std::fill(line, line + w, pixel);
    }
    if (fine == nullptr) return;
    // Both edges are converted, not the width, so rectangles that share an edge also share it in
    // the fine picture. The far edges are cut to the fine picture's size.
    const int fx = FineEdge(x, dpi);
    const int fy = FineEdge(y, dpi);
    const int fw = std::min(FineEdge(x + w, dpi), fine->width()) - fx;
    const int fh = std::min(FineEdge(y + h, dpi), fine->height()) - fy;
    for (int row = fy; row < fy + fh; ++row) {
      std::uint32_t* line = fine->pixels() + static_cast<std::size_t>(row) * fine->width() + fx;
      std::fill(line, line + fw, pixel);
    }
    target.MarkFineCurrent();
  });
}

// A null source is ignored. Pixels are copied raw, without blending, and memmove allows
// overlapping rows when a bitmap is copied onto itself.
void DrawContext::BitBlt(int x, int y, int w, int h, const Bitmap* source, int sx, int sy) {
  if (source == nullptr) return;
  const int dpi = FineDpi();
  WithTarget([&](Bitmap& target) {
    int dx = x, dy = y, cw = w, ch = h, ox = sx, oy = sy;
    // Clip against the source first (a negative source origin moves the destination too).
    if (ox < 0) {
      dx -= ox;
      cw += ox;
      ox = 0;
    }
    if (oy < 0) {
      dy -= oy;
      ch += oy;
      oy = 0;
    }
    // In BitBlt(8, 7, 10, 10, source 4 x 4, 1, 2), the source limits the size to 3 x 2. The target
    // then limits it to 2 x 2, covering target rows 7 and 8.
    cw = std::min(cw, source->width() - ox);
    ch = std::min(ch, source->height() - oy);
    // In BitBlt(-2, -1, 4, 4, ..., 0, 0), clipping gives dx = 0, dy = 0, ox = 2, oy = 1 and a size
    // of 2 x 3. Target (0, 0) takes source (2, 1).
    if (!ClipToTarget(dx, dy, cw, ch, ox, oy, target.width(), target.height())) return;
    // A bitmap copied onto itself changes only its coarse pixels; no fine picture is fetched for
    // it.
    Bitmap* fine = source != &target ? FineFor(target, dpi) : nullptr;
    for (int row = 0; row < ch; ++row) {
      const std::uint32_t* from = source->pixels() + static_cast<std::size_t>(oy + row) * source->width() + ox;
      std::uint32_t* to = target.pixels() + static_cast<std::size_t>(dy + row) * target.width() + dx;
      memmove(to, from, static_cast<std::size_t>(cw) * 4);
    }
    if (fine == nullptr) return;
    // The source's own fine picture when it has one at this DPI (its text stays sharp), else its
    // pixels scaled smoothly (a picture).
    const int fx = FineEdge(dx, dpi);
    const int fy = FineEdge(dy, dpi);
    cairo_t* cr = cairo_create(SurfaceForDrawing(*fine));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Painting is limited to the destination rectangle in fine coordinates. SOURCE replaces what
    // is there.
    cairo_rectangle(cr, fx, fy, FineEdge(dx + cw, dpi) - fx, FineEdge(dy + ch, dpi) - fy);
    cairo_clip(cr);
    const Bitmap::Fine* source_fine = source->fine();
    if (source_fine != nullptr && source_fine->dpi == dpi && !source->fine_stale()) {
      // The source's fine picture is offset so that its point for source (ox, oy) lands at (fx,
      // fy).
      cairo_set_source_surface(cr, SurfaceForDrawing(*source_fine->picture), fx - FineEdge(ox, dpi),
                               fy - FineEdge(oy, dpi));
    } else {
      const double scale = dpi / 96.0;
      cairo_scale(cr, scale, scale);
      // In 96-DPI coordinates, the source is placed so that source (ox, oy) falls on (dx, dy).
      cairo_set_source_surface(cr, SurfaceForDrawing(*source), dx - ox, dy - oy);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(fine->surface().surface);
    target.MarkFineCurrent();
  });
}

// A bitmap source is blitted directly and a window source through a copy; a context with neither
// draws nothing.
void DrawContext::BitBlt(int x, int y, int w, int h, const DrawContext& source, int sx, int sy) {
  if (source.bitmap_ != nullptr) {
    BitBlt(x, y, w, h, source.bitmap_, sx, sy);
    return;
  }
  if (!source.window_) return;
  // A window's buffer is copied out under its own lock first, so a window can be blitted onto
  // itself without taking the lock twice.
  std::unique_ptr<Bitmap> copy;
  {
    std::lock_guard<std::mutex> lock(source.window_->buffer_mutex);
    // The copy has no fine picture, so the blit scales its pixels.
    copy = std::make_unique<Bitmap>(source.window_->back_buffer());
  }
  BitBlt(x, y, w, h, copy.get(), sx, sy);
}

}  // namespace platform
