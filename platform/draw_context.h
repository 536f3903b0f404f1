// Drawing for the skinned windows: 32-bit bitmaps, fonts and device contexts.
//
// A Bitmap is a plain block of 32-bit pixels (0xAARRGGBB, alpha premultiplied, rows top-down
// without padding), so pixel copies, composition and tests read and write it directly. A
// DrawContext is what the system's code draws through (fills, blits, text): either a memory
// context with a bitmap selected into it, or the context of a window, which draws into the
// window's back buffer (see gui_window.h). Drawing is done with cairo and text with Pango.
//
// A bitmap, font or context belongs to one thread at a time; window contexts may be used from
// any thread, each operation taking the window's back-buffer lock. Fonts are immutable after
// creation and may be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gui_types.h"

namespace platform {

class Bitmap {
 public:
  // A bitmap of the given size with every pixel 0 (transparent black); sizes below 0 count as 0.
  Bitmap(int width, int height);
  ~Bitmap();
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Writing through pixels() leaves the fine picture (below) to be made again from the pixels.
  std::uint32_t* pixels() {
    fine_stale_ = true;
    return pixels_.data();
  }
  const std::uint32_t* pixels() const { return pixels_.data(); }
  std::size_t pixel_count() const { return pixels_.size(); }

  // The pixel at (x, y); 0 outside the bitmap.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t argb);

  // Resizes, keeping the pixels that still fit at their places and clearing the rest.
  void Resize(int width, int height);

  // The drawing surface over the pixels (internal to the platform layer).
  struct Surface;
  Surface& surface() const;

  // Internal to the platform layer: the same picture kept at a higher resolution for a window
  // shown scaled, where fills and text are drawn again at that resolution (cairo_surface.h).
  struct Fine;
  Fine* fine() const { return fine_.get(); }
  void SetFine(std::unique_ptr<Fine> fine) const;
  // True when the pixels were written since the fine picture was last brought up to date.
  bool fine_stale() const { return fine_stale_; }
  void MarkFineCurrent() const { fine_stale_ = false; }

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  mutable std::unique_ptr<Surface> surface_;
  mutable std::unique_ptr<Fine> fine_;
  mutable bool fine_stale_ = false;
};

// Decodes a PNG into a bitmap (pictures without alpha become opaque); null when the bytes are
// not a PNG cairo can read.
std::unique_ptr<Bitmap> DecodePng(std::span<const std::uint8_t> bytes);

// Writes a bitmap as a PNG file; false when the file cannot be written.
bool SavePng(const Bitmap& bitmap, const std::string& path);

// The picture of resource ("PNG", id) as a new bitmap (the decoded pixels are kept once per
// process and copied); null when the resource is missing or cannot be decoded.
std::unique_ptr<Bitmap> LoadBitmapResource(int id);

// What a font is made of (the fields of a LOGFONTW that this system sets).
struct LogFont {
  // Negative: the character height in pixels; positive: the cell height (ascent plus
  // descent); 0: the default size.
  int height = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  std::wstring face;  // at most 31 characters are used
};

class Font {
 public:
  explicit Font(const LogFont& log_font);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const LogFont& log_font() const { return log_font_; }
  // The font family that draws this face: the face itself when it is installed, otherwise the
  // installed family fontconfig chooses for it (a CJK-capable sans for CJK faces).
  const std::string& family() const { return family_; }

  // The font's ascent and its line height (ascent plus descent, tmHeight), in pixels.
  int ascent() const;
  int line_height() const;

  struct Description;
  const Description& description() const { return *description_; }

 private:
  void LoadMetrics() const;

  LogFont log_font_;
  std::string family_;
  std::unique_ptr<Description> description_;
  mutable std::once_flag metrics_once_;
  mutable int ascent_ = 0;
  mutable int line_height_ = 0;
};

// The font a context uses before another is selected (the dialog font of the system).
const Font& DefaultGuiFont();

class Window;

class DrawContext {
 public:
  // A memory context; drawing does nothing until a bitmap is selected.
  static std::unique_ptr<DrawContext> CreateMemory();
  // A memory context drawing into bitmap (which must outlive it).
  static std::unique_ptr<DrawContext> ForBitmap(Bitmap& bitmap);
  // The context of a window's back buffer; use GetDC (gui_window.h) rather than this.
  static std::unique_ptr<DrawContext> ForWindow(std::shared_ptr<Window> window);

  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // True for a window's context (GetDC); false for a memory context.
  bool IsWindowContext() const { return window_ != nullptr; }

  // Selects bitmap for drawing (memory contexts only); returns the previously selected one.
  Bitmap* SelectBitmap(Bitmap* bitmap);
  Bitmap* selected_bitmap() const { return bitmap_; }

  // Selects a font (null selects the default); returns the previous one.
  const Font* SelectFont(const Font* font);
  COLORREF SetTextColor(COLORREF color);
  int SetBkMode(int mode);
  COLORREF SetBkColor(COLORREF color);

  // Pixels per logical inch (LOGPIXELSX, LOGPIXELSY); other indexes answer 0.
  int GetDeviceCaps(int index) const;

  // Fills the rectangle with an opaque colour (a solid brush).
  void FillSolidRect(const RECT& rect, COLORREF color);

  // Copies w x h pixels from (sx, sy) of source to (x, y) of this context, replacing what is
  // there (SRCCOPY). Nothing happens without a target or a source.
  void BitBlt(int x, int y, int w, int h, const Bitmap* source, int sx, int sy);
  void BitBlt(int x, int y, int w, int h, const DrawContext& source, int sx, int sy);

  // DrawTextW: draws or (with DT_CALCRECT) measures text in rect with the format flags
  // DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM (both with DT_SINGLELINE only, as on Windows),
  // DT_WORDBREAK, DT_SINGLELINE, DT_EDITCONTROL (long words break; a last line that would be
  // cut is not drawn), DT_NOCLIP and DT_CALCRECT (rect becomes the text's extent, nothing is
  // drawn). Lines are one font height apart. Returns the height of the text, or with
  // DT_VCENTER or DT_BOTTOM the offset from rect.top to the bottom of the text.
  int DrawText(const std::wstring& text, RECT* rect, UINT format);

  // The width of text on one line and the font's height (GetTextExtentPoint32W).
  SIZE GetTextExtent(const std::wstring& text);

  // The height of one line of the selected font (tmHeight).
  int GetLineHeight();

  // The size of what is drawn on: the selected bitmap or the window's back buffer.
  SIZE GetTargetSize() const;

 private:
  DrawContext() = default;

  // Runs fn with the target bitmap (under the window's lock for window contexts).
  template <typename Fn>
  void WithTarget(Fn&& fn);
  const Font& CurrentFont() const;
  // The DPI of the fine picture the target keeps (96: none): the window's frame DPI for a
  // window's context, the screen's for a memory context.
  int FineDpi() const;

  Bitmap* bitmap_ = nullptr;
  std::shared_ptr<Window> window_;
  const Font* font_ = nullptr;
  COLORREF text_color_ = 0;
  COLORREF bk_color_ = RGB(255, 255, 255);
  int bk_mode_ = OPAQUE;
};

// Converts between COLORREF and an opaque ARGB pixel.
constexpr std::uint32_t ColorToPixel(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF PixelToColor(std::uint32_t argb) {
  return RGB(static_cast<std::uint8_t>((argb >> 16) & 0xFF), static_cast<std::uint8_t>((argb >> 8) & 0xFF),
             static_cast<std::uint8_t>(argb & 0xFF));
}

}  // namespace platform
