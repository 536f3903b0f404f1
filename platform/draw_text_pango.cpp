// Fonts and text for device contexts: DrawText and GetTextExtent with Pango on cairo, and the
// choice of an installed family for a face name through fontconfig.
//
// Text is laid out by Pango and drawn one line at a time, one font height apart, so lines sit
// where the system's layouts expect them (GDI places lines tmHeight apart), whatever the
// fallback fonts of individual characters measure.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "platform/cairo_surface.h"
#include "platform/codepage.h"
#include "platform/draw_context.h"
#include "platform/gui_window.h"

namespace platform {
namespace {

// Pango font maps are not thread-safe: every thread that draws text has its own, with the
// same rendering options everywhere (greyscale antialiasing, whole-pixel metrics) so that a
// frame drawn off-screen looks the same as one drawn for the screen.
class ThreadPango {
 public:
  ThreadPango() {
    map_ = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(map_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context_, 96.0);
  }
  ~ThreadPango() {
    g_object_unref(context_);
    g_object_unref(map_);
  }
  ThreadPango(const ThreadPango&) = delete;
  ThreadPango& operator=(const ThreadPango&) = delete;

  PangoContext* context() { return context_; }

 private:
  PangoFontMap* map_;
  PangoContext* context_;
};

ThreadPango& Pango() {
  thread_local ThreadPango pango;
  return pango;
}

// Text drawing and the layer's shutdown exclude each other. The setup leaves painters running
// when it ends, and the text libraries free their process-wide tables in exit handlers
// (HarfBuzz's language list, for one): a painter inside a layout then reads freed memory. So
// every use of Pango passes this gate; closing it (ShutdownGui) waits for the text being drawn
// now and refuses all later text. The gate is never destroyed (threads draw while the process
// exits).
class TextGate {
 public:
  // True when the caller may use Pango (until Leave); false once the gate is closed.
  bool Enter() {
    std::call_once(warmed_up_, [] {
      // Lays out text of a few scripts once, so HarfBuzz and Pango set up their process-wide
      // state (and register their exit handlers) now; the shutdown, registered after them,
      // then runs before them at exit.
      PangoLayout* layout = pango_layout_new(Pango().context());
      const char sample[] = "Quillar 0123456789 %/s 安装 Путь";
      pango_layout_set_text(layout, sample, -1);
      PangoRectangle extents;
      pango_layout_get_pixel_extents(layout, nullptr, &extents);
      g_object_unref(layout);
      atexit(&ShutdownGui);
    });
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    ++active_;
    return true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--active_ == 0) left_.notify_all();
  }
  void Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    left_.wait(lock, [this] { return active_ == 0; });
  }

 private:
  std::once_flag warmed_up_;
  std::mutex mutex_;
  std::condition_variable left_;
  int active_ = 0;
  bool closed_ = false;
};

TextGate& Gate() {
  static TextGate* const gate = new TextGate();
  return *gate;
}

// One pass through the gate, for a scope.
class TextPass {
 public:
  TextPass() : open_(Gate().Enter()) {}
  ~TextPass() {
    if (open_) Gate().Leave();
  }
  TextPass(const TextPass&) = delete;
  TextPass& operator=(const TextPass&) = delete;
  bool open() const { return open_; }

 private:
  bool open_;
};

constexpr int kDefaultFontPixels = 11;  // "MS Shell Dlg" 8 pt at 96 DPI

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string FirstFamily(FcPattern* pattern) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
    return reinterpret_cast<const char*>(family);
  }
  return "sans-serif";
}

// The family fontconfig picks for a pattern of the family name (and language, when given).
FcPattern* MatchFamily(const std::string& family, const char* language) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (language != nullptr) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// The installed family that draws a face: the face itself when fontconfig has it; for a face
// that is not installed, fontconfig's substitute, and for a CJK face name (such as "微软雅黑")
// the sans family fontconfig prefers for Chinese, so the text keeps the face's script.
std::string ResolveFamily(const std::wstring& face) {
  // Never destroyed: a thread the process leaves running may still draw text while it exits.
  struct Cache {
    std::mutex mutex;
    std::map<std::wstring, std::string> families;
  };
  static Cache* const resolved = new Cache();
  std::lock_guard<std::mutex> lock(resolved->mutex);
  auto& cache = resolved->families;
  auto it = cache.find(face);
  if (it != cache.end()) return it->second;

  const std::string name = WideToNarrow(face, CodePage::kAnsi);
  std::string family = "sans-serif";
  if (!name.empty()) {
    FcPattern* match = MatchFamily(name, nullptr);
    bool installed = false;
    if (match != nullptr) {
      FcChar8* candidate = nullptr;
      for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &candidate) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(candidate, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) installed = true;
      }
    }
    if (installed) {
      family = name;
    } else if (!IsAscii(name)) {
      FcPattern* cjk = MatchFamily("sans-serif", "zh-cn");
      if (cjk != nullptr) family = FirstFamily(cjk);
      if (cjk != nullptr) FcPatternDestroy(cjk);
    } else if (match != nullptr) {
      family = FirstFamily(match);
    }
    if (match != nullptr) FcPatternDestroy(match);
  }
  cache.emplace(face, family);
  return family;
}

struct LaidOutLine {
  PangoLayoutLine* line;
  PangoRectangle logical;
};

// A Pango layout of text in font; released with the object.
class TextLayout {
 public:
  TextLayout(const Font& font, const std::string& text, int wrap_width, bool break_words) {
    layout_ = pango_layout_new(Pango().context());
    pango_layout_set_font_description(layout_, font.description().description);
    PangoAttrList* attributes = pango_attr_list_new();
    // A long word broken across lines (edit-control format) breaks as it is: Windows inserts
    // no hyphen, and a hyphen would make a path or an address read wrong.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    if (font.log_font().underline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    if (wrap_width >= 0) {
      pango_layout_set_width(layout_, std::max(wrap_width, 1) * PANGO_SCALE);
      pango_layout_set_wrap(layout_, break_words ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    }
    if (!text.empty()) {
      for (GSList* item = pango_layout_get_lines_readonly(layout_); item != nullptr; item = item->next) {
        LaidOutLine line{static_cast<PangoLayoutLine*>(item->data), {}};
        pango_layout_line_get_pixel_extents(line.line, nullptr, &line.logical);
        lines_.push_back(line);
      }
    }
  }
  ~TextLayout() { g_object_unref(layout_); }
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::vector<LaidOutLine>& lines() const { return lines_; }
  int widest() const {
    int widest = 0;
    for (const LaidOutLine& line : lines_) widest = std::max(widest, line.logical.width);
    return widest;
  }

 private:
  PangoLayout* layout_;
  std::vector<LaidOutLine> lines_;
};

void SetSourceColor(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

}  // namespace

void CloseTextDrawing() { Gate().Close(); }

Font::Font(const LogFont& log_font) : log_font_(log_font), description_(std::make_unique<Description>()) {
  if (log_font_.face.size() > 31) log_font_.face.resize(31);
  family_ = ResolveFamily(log_font_.face);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, family_.c_str());
  // Weight 0 is "don't care": the normal weight.
  const int weight = log_font_.weight == 0 ? FW_NORMAL : std::clamp(log_font_.weight, 100, 1000);
  pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description, log_font_.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  int pixels = kDefaultFontPixels;
  if (log_font_.height < 0) pixels = -log_font_.height;
  pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
  description_->description = description;
  TextPass pass;
  if (log_font_.height > 0 && pass.open()) {
    // A positive height is the cell height: look for the character size whose ascent plus
    // descent give it, in eighths of a pixel from a proportional first guess.
    auto cell_at = [description](double size) {
      pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
      PangoFontMetrics* metrics = pango_context_get_metrics(Pango().context(), description, nullptr);
      const int cell =
          PANGO_PIXELS(pango_font_metrics_get_ascent(metrics)) + PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
      pango_font_metrics_unref(metrics);
      return cell;
    };
    const int wanted = log_font_.height;
    const int first = cell_at(wanted);
    double size = first > 0 ? static_cast<double>(wanted) * wanted / first : wanted;
    for (int step = 0; step < 64; ++step) {
      const int cell = cell_at(size);
      if (cell == wanted) break;
      size += cell < wanted ? 0.125 : -0.125;
    }
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  }
}

Font::~Font() = default;

void Font::LoadMetrics() const {
  std::call_once(metrics_once_, [this] {
    TextPass pass;
    if (!pass.open()) return;  // the process is ending: no metrics (0)
    PangoFontMetrics* metrics = pango_context_get_metrics(Pango().context(), description_->description, nullptr);
    ascent_ = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
    line_height_ = ascent_ + PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
  });
}

int Font::ascent() const {
  LoadMetrics();
  return ascent_;
}

int Font::line_height() const {
  LoadMetrics();
  return line_height_;
}

const Font& DefaultGuiFont() {
  // Never destroyed (threads may draw while the process exits).
  static const Font* const font = new Font(LogFont{-kDefaultFontPixels, FW_NORMAL, false, false, L"MS Shell Dlg"});
  return *font;
}

const Font& DrawContext::CurrentFont() const { return font_ != nullptr ? *font_ : DefaultGuiFont(); }

int DrawContext::GetLineHeight() { return CurrentFont().line_height(); }

SIZE DrawContext::GetTextExtent(const std::wstring& text) {
  TextPass pass;
  if (!pass.open()) return SIZE{0, 0};
  const Font& font = CurrentFont();
  std::string utf8 = WideToNarrow(text, CodePage::kAnsi);
  std::replace(utf8.begin(), utf8.end(), '\n', ' ');
  std::replace(utf8.begin(), utf8.end(), '\r', ' ');
  TextLayout layout(font, utf8, -1, false);
  return SIZE{layout.widest(), font.line_height()};
}

int DrawContext::DrawText(const std::wstring& text, RECT* rect, UINT format) {
  if (rect == nullptr) return 0;
  TextPass pass;
  if (!pass.open()) return 0;
  const Font& font = CurrentFont();
  const bool single_line = (format & DT_SINGLELINE) != 0;
  const int line_height = font.line_height();

  if (text.empty()) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = single_line ? rect->top + line_height : rect->top;
    }
    return 0;
  }

  std::string utf8 = WideToNarrow(text, CodePage::kAnsi);
  if (single_line) {
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    std::replace(utf8.begin(), utf8.end(), '\r', ' ');
  }
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const bool wrap = !single_line && (format & DT_WORDBREAK) != 0;
  TextLayout layout(font, utf8, wrap ? width : -1, (format & DT_EDITCONTROL) != 0);
  const auto& lines = layout.lines();
  const int text_height = static_cast<int>(lines.size()) * line_height;

  if (format & DT_CALCRECT) {
    rect->right = rect->left + layout.widest();
    rect->bottom = rect->top + text_height;
    return text_height;
  }

  int top = rect->top;
  int result = text_height;
  if (single_line && (format & (DT_VCENTER | DT_BOTTOM))) {
    top = (format & DT_VCENTER) ? rect->top + (height - line_height) / 2 : rect->bottom - line_height;
    result = top - rect->top + line_height;
  }

  const RECT area = *rect;
  const auto paint = [&](cairo_t* cr) {
    if (!(format & DT_NOCLIP)) {
      cairo_rectangle(cr, area.left, area.top, width, height);
      cairo_clip(cr);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int line_top = top + static_cast<int>(i) * line_height;
      // An edit control shows no partly visible last line.
      if ((format & DT_EDITCONTROL) && i > 0 && line_top + line_height > area.bottom) break;
      const int line_width = lines[i].logical.width;
      int x = area.left;
      if (format & DT_CENTER) {
        x = area.left + (width - line_width) / 2;
      } else if (format & DT_RIGHT) {
        x = area.right - line_width;
      }
      if (bk_mode_ == OPAQUE) {
        SetSourceColor(cr, bk_color_);
        cairo_rectangle(cr, x, line_top, line_width, line_height);
        cairo_fill(cr);
      }
      SetSourceColor(cr, text_color_);
      cairo_move_to(cr, x - lines[i].logical.x, line_top + font.ascent());
      pango_cairo_show_layout_line(cr, lines[i].line);
    }
  };
  const int dpi = FineDpi();
  WithTarget([&](Bitmap& target) {
    if (target.width() == 0 || target.height() == 0) return;
    Bitmap* fine = FineFor(target, dpi);
    cairo_surface_t* surface = SurfaceForDrawing(target);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (fine == nullptr) return;
    // The same lines laid out in design units, drawn at the fine picture's resolution: sharp.
    cairo_surface_t* fine_surface = SurfaceForDrawing(*fine);
    cairo_t* fine_cr = cairo_create(fine_surface);
    const double scale = dpi / 96.0;
    cairo_scale(fine_cr, scale, scale);
    paint(fine_cr);
    cairo_destroy(fine_cr);
    cairo_surface_flush(fine_surface);
    target.MarkFineCurrent();
  });
  return result;
}

}  // namespace platform
