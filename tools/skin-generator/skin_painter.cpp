/*
 * Draws each skin picture with cairo into a surface the caller has sized. AllPictures lists the
 * pictures with their ids, names and sizes. Paint looks a picture's id up in a static table of
 * painter lambdas and runs the matching one. The lambdas share one palette and a few drawing
 * helpers: a window-wide wine background, the quill emblem, the logo, title-bar buttons, check
 * boxes, chevrons, buttons, bars and round icons. Each helper first covers its whole picture with
 * an opaque colour, so rounded corners and glyph edges blend into the colour of the window part
 * the picture is laid on.
 */
#include "tools/skin-generator/skin_painter.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <map>

namespace skin {
namespace {

// A colour as three channels in cairo's 0 to 1 range.
struct Rgb {
  double r, g, b;
};

// Splits a 0xRRGGBB value into channels. For kIndigo, 0x4A47B5 gives r = 0x4A / 255, g = 0x47 /
// 255 and b = 0xB5 / 255. It is constexpr, so the palette below is built at compile time.
constexpr Rgb Hex(unsigned v) { return Rgb{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

// The palette: the product's indigo and lavender, the wine of the finished screens, quiet greys.
constexpr Rgb kIndigo = Hex(0x4A47B5);
constexpr Rgb kIndigoLight = Hex(0x5D5AD0);
constexpr Rgb kIndigoDark = Hex(0x3A3799);
constexpr Rgb kLavender = Hex(0xE9E9FF);
constexpr Rgb kLavenderDeep = Hex(0xC9C7F0);
constexpr Rgb kOrchid = Hex(0xD77DD7);
constexpr Rgb kWine = Hex(0x7E2342);
constexpr Rgb kWineLight = Hex(0x9B3A60);
constexpr Rgb kWhite = Hex(0xFFFFFF);
constexpr Rgb kGreyIcon = Hex(0x9A9AB0);
constexpr Rgb kGreyLine = Hex(0xB8B8C8);
constexpr Rgb kBand = Hex(0xF7FBFD);
constexpr Rgb kPanel = Hex(0xFCFEFF);
constexpr Rgb kBoxBody = Hex(0xF2F3F5);
constexpr Rgb kCloseRed = Hex(0xE04F5F);
constexpr Rgb kCloseRedDark = Hex(0xC43C4C);
constexpr Rgb kAmber = Hex(0xF2A33A);

// The window's client size. ColorBackground lays its gradient and glows over this whole area, and
// the title-bar pictures are placed from its right edge.
constexpr int kWindowWidth = 622;
constexpr int kWindowHeight = 405;

// Sets an opaque or translucent solid source. The next fill, stroke or paint uses it.
void Set(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Covers the picture from its origin with an opaque colour before anything is drawn on it. The
// pixels outside rounded shapes then take the colour of the surface the picture is shown on.
void Fill(cairo_t* cr, Rgb c, int w, int h) {
  Set(cr, c);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

// Builds a closed rounded-rectangle path but does not draw it. The arcs run clockwise from the
// top-right corner, and each straight side comes from the line cairo adds between two arcs. With
// Bar's r = 5 and h = 10, the two ends become full half circles.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Starts a fresh sub-path, so the first arc is not joined to a current point left by earlier
  // drawing.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The wine background of the finished page, drawn as if the picture's top-left were at
// (x, y) of the window, so pictures laid over it (logo, title-bar buttons) match it exactly.
void ColorBackground(cairo_t* cr, int x, int y, int w, int h) {
  // The clip keeps the window-sized paints inside the picture. Save and restore undo both the clip
  // and the translation, so the caller's drawing after this call is unaffected.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  // Moves into window coordinates. For the close button at x = 622 - 22 = 600, window pixel (600,
  // 0) becomes the picture's (0, 0).
  cairo_translate(cr, -x, -y);
  // The gradient runs diagonally across the whole window, not across the picture. Every slice of
  // it therefore joins its neighbours without a seam.
  cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, kWindowWidth, kWindowHeight);
  cairo_pattern_add_color_stop_rgb(base, 0, 0x5E / 255.0, 0x2A / 255.0, 0x6E / 255.0);
  cairo_pattern_add_color_stop_rgb(base, 0.55, kWine.r, kWine.g, kWine.b);
  cairo_pattern_add_color_stop_rgb(base, 1, 0x6A / 255.0, 0x1B / 255.0, 0x36 / 255.0);
  cairo_set_source(cr, base);
  cairo_paint(cr);
  cairo_pattern_destroy(base);
  // A soft glow behind the emblem's place and two quiet circles: depth without noise.
  struct Glow {
    double x, y, r, a;
  };
  // Each glow is a white radial fade in window coordinates (centre x, y, radius r, peak alpha a).
  // The first glow is centred on the window's horizontal middle (311 of 622).
  for (const Glow& g : {Glow{311, 180, 260, 0.16}, Glow{560, 40, 140, 0.07}, Glow{40, 380, 170, 0.06}}) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(g.x, g.y, 0, g.x, g.y, g.r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, g.a);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_restore(cr);
}

// The quill of the emblem, centred on (cx, cy) at scale s (1 = the 311-pixel picture).
void Quill(cairo_t* cr, double cx, double cy, double s, Rgb feather, Rgb cut) {
  // Saves the caller's transform. The translate, scale and rotate below, and the line widths set
  // in scaled units, apply only inside this call.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s, s);
  // Tilts the feather by a fifth of a half turn (36 degrees) around its centre. All coordinates
  // below are in the unrotated frame of the full-size picture.
  cairo_rotate(cr, M_PI / 5);
  // Vane.
  cairo_move_to(cr, 0, -100);
  cairo_curve_to(cr, 40, -72, 44, -8, 9, 48);
  cairo_line_to(cr, 0, 60);
  cairo_line_to(cr, -9, 48);
  cairo_curve_to(cr, -44, -8, -40, -72, 0, -100);
  Set(cr, feather);
  cairo_fill(cr);
  // Shaft and barb cuts, in the badge's colour.
  Set(cr, cut);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Line widths are set after cairo_scale, so they shrink with s. At the logo's 0.135, this 4.5
  // shaft becomes about 0.6 pixel.
  cairo_set_line_width(cr, 4.5);
  cairo_move_to(cr, 0, -78);
  cairo_line_to(cr, 0, 54);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 4);
  for (double y : {-40.0, 6.0}) {
    cairo_move_to(cr, 40, y - 18);
    cairo_line_to(cr, 14, y);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, -38, -24);
  cairo_line_to(cr, -14, -6);
  cairo_stroke(cr);
  // The nib below the vane.
  Set(cr, feather);
  // The nib continues the vane's tip at (0, 60) down to 92 in the feather colour, below the vane
  // outline.
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, 0, 60);
  cairo_line_to(cr, 0, 92);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The emblem's variants, chosen by the painters: kColor (full colour on white), kDone (the same
// with an orchid ring), kPending and kFaded (pale), and kOnWine (over the wine background).
enum class EmblemLook { kColor, kPending, kFaded, kOnWine, kDone };

// The product emblem: a round badge with the quill, and a ring that the download fills.
void Emblem(cairo_t* cr, double cx, double cy, double s, EmblemLook look) {
  // Radii for s = 1. In a 311 picture centred at 155.5, the ring's outer edge reaches 128 + 5 =
  // 133, which keeps it inside the picture. The ring is drawn first, and the badge and quill are
  // painted over it.
  const double badge = 104 * s;
  const double ring = 128 * s;
  Rgb ring_color = kLavender;
  // Only the ring colour is chosen here. The badge fill and the quill colours are chosen by the if
  // chain below.
  switch (look) {
    case EmblemLook::kColor:
      ring_color = kLavender;
      break;
    case EmblemLook::kDone:
      ring_color = kOrchid;
      break;
    case EmblemLook::kPending:
      ring_color = Hex(0xEDEDF5);
      break;
    case EmblemLook::kFaded:
      ring_color = Hex(0xF1F1F4);
      break;
    case EmblemLook::kOnWine:
      ring_color = kWineLight;
      break;
  }
  cairo_set_line_width(cr, 10 * s);
  Set(cr, ring_color);
  cairo_arc(cr, cx, cy, ring, 0, 2 * M_PI);
  cairo_stroke(cr);

  // Builds the badge circle as a path only. Each branch below sets its source and consumes the
  // path with its own fill. Any look that is not kColor, kDone, kPending or kFaded falls to the
  // last branch.
  cairo_arc(cr, cx, cy, badge, 0, 2 * M_PI);
  Rgb cut = kIndigo;
  Rgb feather = kWhite;
  if (look == EmblemLook::kColor || look == EmblemLook::kDone) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(cx - badge, cy - badge, cx + badge, cy + badge);
    cairo_pattern_add_color_stop_rgb(fill, 0, kIndigoLight.r, kIndigoLight.g, kIndigoLight.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kIndigoDark.r, kIndigoDark.g, kIndigoDark.b);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    cut = kIndigo;
  } else if (look == EmblemLook::kPending) {
    Set(cr, kLavender);
    cairo_fill(cr);
    feather = kLavenderDeep;
    cut = kLavender;
  } else if (look == EmblemLook::kFaded) {
    Set(cr, Hex(0xEEEEF2));
    cairo_fill(cr);
    feather = Hex(0xFAFAFC);
    cut = Hex(0xEEEEF2);
  } else {
    // Translucent white over whatever lies below, which is the wine background for kOnWine. The
    // quill's cuts in kWine then read as holes down to it.
    Set(cr, kWhite, 0.12);
    cairo_fill(cr);
    cut = kWine;
    feather = kWhite;
  }
  Quill(cr, cx, cy, s, feather, cut);
}

// Draws one line of text with its layout's top-left at (x, y). The font string gives pixel sizes
// such as "15px". The description and layout are released only after drawing.
void Text(cairo_t* cr, const char* text, const char* font, double x, double y, Rgb color) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text, -1);
  Set(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(description);
  g_object_unref(layout);
}

// The logo: a small emblem and the word mark, on white or on the wine background.
void Logo(cairo_t* cr, bool on_color) {
  // Both logo variants draw at the same places. The coloured one cuts its background at the window
  // origin, so it matches the wine page only when it sits at the window's top-left corner.
  if (on_color) {
    ColorBackground(cr, 0, 0, 197, 44);
    Emblem(cr, 30, 23, 0.135, EmblemLook::kOnWine);
    Text(cr, "Quillar", "DejaVu Sans Bold 15px", 56, 7, kWhite);
    Text(cr, "CORVANTA", "DejaVu Sans 7px", 58, 27, Hex(0xE6CFDA));
  } else {
    Fill(cr, kWhite, 197, 44);
    Emblem(cr, 30, 23, 0.135, EmblemLook::kColor);
    Text(cr, "Quillar", "DejaVu Sans Bold 15px", 56, 7, kIndigo);
    Text(cr, "CORVANTA", "DejaVu Sans 7px", 58, 27, kGreyIcon);
  }
}

// Two diagonal strokes of length 2 * half through (cx, cy). The round caps extend each end by
// width / 2.
void Cross(cairo_t* cr, double cx, double cy, double half, Rgb color, double width) {
  Set(cr, color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - half, cy - half);
  cairo_line_to(cr, cx + half, cy + half);
  cairo_move_to(cr, cx + half, cy - half);
  cairo_line_to(cr, cx - half, cy + half);
  cairo_stroke(cr);
}

// One horizontal stroke of length 2 * half, with the same round caps as Cross.
void Dash(cairo_t* cr, double cx, double cy, double half, Rgb color, double width) {
  Set(cr, color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - half, cy);
  cairo_line_to(cr, cx + half, cy);
  cairo_stroke(cr);
}

// A title-bar button (17 × 21): a face (or the background below it) and its glyph.
enum class Glyph { kClose, kMinimize };
// The steps run in a fixed order. background runs first, then face (if given) covers the whole 17
// × 21 picture, then the glyph is drawn on top. The faced buttons can therefore pass an empty
// background, and the others pass a null face so that their background shows.
void TitleButton(cairo_t* cr, Glyph glyph, const std::function<void()>& background, const Rgb* face, Rgb ink) {
  background();
  if (face != nullptr) {
    Set(cr, *face);
    cairo_rectangle(cr, 0, 0, 17, 21);
    cairo_fill(cr);
  }
  // (8.5, 10.5) is the centre of the 17 × 21 picture. The dash sits half a pixel lower.
  if (glyph == Glyph::kClose) {
    Cross(cr, 8.5, 10.5, 3.5, ink, 1.6);
  } else {
    Dash(cr, 8.5, 11, 4, ink, 1.6);
  }
}

void Check(cairo_t* cr, bool checked, bool hover) {
  // The panel colour fills the pixels outside the rounded box's corners.
  Fill(cr, kPanel, 14, 14);
  // The box is inset by half a pixel, so the 1-pixel border in the unchecked branch falls on whole
  // pixels.
  RoundedRect(cr, 0.5, 0.5, 13, 13, 2.5);
  if (checked) {
    Set(cr, hover ? kIndigoLight : kIndigo);
    cairo_fill(cr);
    Set(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 3.5, 7.2);
    cairo_line_to(cr, 6, 9.8);
    cairo_line_to(cr, 10.6, 4.4);
    cairo_stroke(cr);
  } else {
    Set(cr, hover ? Hex(0xF4F4FF) : kWhite);
    // The fill is done with fill_preserve, so the same path can be stroked as the border. The
    // checked branch fills without a border.
    cairo_fill_preserve(cr);
    Set(cr, hover ? kIndigo : kGreyLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// An 8-pixel-high chevron on the band colour, drawn as a three-point polyline pointing up or down.
void Chevron(cairo_t* cr, bool up, Rgb color) {
  Fill(cr, kBand, 14, 8);
  Set(cr, color);
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (up) {
    cairo_move_to(cr, 2, 6.5);
    cairo_line_to(cr, 7, 1.5);
    cairo_line_to(cr, 12, 6.5);
  } else {
    cairo_move_to(cr, 2, 1.5);
    cairo_line_to(cr, 7, 6.5);
    cairo_line_to(cr, 12, 1.5);
  }
  cairo_stroke(cr);
}

void FolderButton(cairo_t* cr, Rgb face, Rgb border) {
  Fill(cr, kPanel, 29, 26);
  // Inset by half a pixel, like Check, so the 1-pixel border is crisp. The folder outline below
  // always uses kIndigo, and only the face and the border change between states.
  RoundedRect(cr, 0.5, 0.5, 28, 25, 3);
  Set(cr, face);
  cairo_fill_preserve(cr);
  Set(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // A folder outline.
  Set(cr, kIndigo);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 7.5, 8.5);
  cairo_line_to(cr, 12, 8.5);
  cairo_line_to(cr, 13.5, 10.5);
  cairo_line_to(cr, 21.5, 10.5);
  cairo_line_to(cr, 21.5, 18.5);
  cairo_line_to(cr, 7.5, 18.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
}

// below is the colour of the surface the button sits on: kBand in the message boxes and kBoxBody
// in the uninstall box. The corners then vanish into it.
void PushButton(cairo_t* cr, Rgb below, Rgb face) {
  Fill(cr, below, 100, 32);
  RoundedRect(cr, 0, 0, 100, 32, 4);
  Set(cr, face);
  cairo_fill(cr);
}

void Bar(cairo_t* cr, bool filled) {
  Fill(cr, kWhite, 602, 10);
  // With a radius equal to half the 10-pixel height, the bar has fully round ends. The filled
  // variant's gradient spans the full 602 width, from indigo to orchid.
  RoundedRect(cr, 0, 0, 602, 10, 5);
  if (filled) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 602, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, kIndigo.r, kIndigo.g, kIndigo.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kOrchid.r, kOrchid.g, kOrchid.b);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
  } else {
    Set(cr, Hex(0xECECF6));
    cairo_fill(cr);
  }
}

void RoundIcon(cairo_t* cr, int size, Rgb face, const char* mark) {
  Fill(cr, kWhite, size, size);
  // The circle's radius c - 1 leaves a 1-pixel white margin. For size 30, that is radius 14 around
  // (15, 15).
  const double c = size / 2.0;
  cairo_arc(cr, c, c, c - 1, 0, 2 * M_PI);
  Set(cr, face);
  cairo_fill(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // The glyph height is 62% of the icon, truncated by the int cast. 30 gives 18.6, drawn as 18px,
  // and 52 gives 32.24, drawn as 32px.
  const std::string font = "DejaVu Sans Bold " + std::to_string(static_cast<int>(size * 0.62)) + "px";
  PangoFontDescription* description = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, mark, -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  Set(cr, kWhite);
  // The ink extents give the glyph's box relative to the layout origin. Subtracting the offset and
  // half the size places the glyph's visible centre, not its line box, on the circle's centre.
  cairo_move_to(cr, c - ink.x - ink.width / 2.0, c - ink.y - ink.height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(description);
  g_object_unref(layout);
}

using Painter = std::function<void(cairo_t*, const Picture&)>;

// Built once, on the first call, as a function-local static. Each id has one painter that draws
// the whole picture. Every id that AllPictures lists has an entry here.
const std::map<int, Painter>& Painters() {
  static const std::map<int, Painter> painters = {
      {132,
       [](cairo_t* cr, const Picture& p) {
         Fill(cr, kWhite, p.width, p.height);
         Emblem(cr, 155.5, 155.5, 1, EmblemLook::kColor);
       }},
      {133,
       [](cairo_t* cr, const Picture& p) {
         Fill(cr, kWine, p.width, p.height);
         Emblem(cr, 155.5, 155.5, 1, EmblemLook::kOnWine);
       }},
      {138, [](cairo_t* cr, const Picture&) { Logo(cr, false); }},
      {187, [](cairo_t* cr, const Picture&) { Logo(cr, false); }},
      {139, [](cairo_t* cr, const Picture&) { Logo(cr, true); }},
      {188, [](cairo_t* cr, const Picture&) { Logo(cr, true); }},
      {140,
       [](cairo_t* cr, const Picture&) {
         // The plain title-bar buttons get no face. Their white background is drawn through the
         // callback, and the glyph is drawn in grey.
         TitleButton(
             cr, Glyph::kClose, [cr] { Fill(cr, kWhite, 17, 21); }, nullptr, kGreyIcon);
       }},
      {143,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kClose, [] {}, &kCloseRed, kWhite);
       }},
      {142,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kClose, [] {}, &kCloseRedDark, kWhite);
       }},
      {144,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kMinimize, [cr] { Fill(cr, kWhite, 17, 21); }, nullptr, kGreyIcon);
       }},
      {147,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kMinimize, [] {}, &kLavender, kIndigo);
       }},
      {146,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kMinimize, [] {}, &kLavenderDeep, kIndigo);
       }},
      {148,
       [](cairo_t* cr, const Picture&) {
         // The close button on the wine page is cut at window x = 600 (622 - 22). The minimize
         // button below is cut at 580, so each matches the background under its place.
         TitleButton(
             cr, Glyph::kClose, [cr] { ColorBackground(cr, kWindowWidth - 22, 0, 17, 21); }, nullptr, kWhite);
       }},
      {149,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kMinimize, [cr] { ColorBackground(cr, kWindowWidth - 42, 0, 17, 21); }, nullptr, kWhite);
       }},
      {151,
       [](cairo_t* cr, const Picture&) {
         // The hover and pressed states of the coloured minimize button add a white veil over the
         // background: 0.22 for hover and 0.38 for pressed.
         ColorBackground(cr, kWindowWidth - 42, 0, 17, 21);
         Set(cr, kWhite, 0.22);
         cairo_paint(cr);
         Dash(cr, 8.5, 11, 4, kWhite, 1.6);
       }},
      {150,
       [](cairo_t* cr, const Picture&) {
         ColorBackground(cr, kWindowWidth - 42, 0, 17, 21);
         Set(cr, kWhite, 0.38);
         cairo_paint(cr);
         Dash(cr, 8.5, 11, 4, kWhite, 1.6);
       }},
      {155, [](cairo_t* cr, const Picture&) { Bar(cr, true); }},
      {156, [](cairo_t* cr, const Picture&) { Bar(cr, false); }},
      {157, [](cairo_t* cr, const Picture&) { Check(cr, false, false); }},
      {158, [](cairo_t* cr, const Picture&) { Check(cr, false, true); }},
      {159, [](cairo_t* cr, const Picture&) { Check(cr, true, false); }},
      {160, [](cairo_t* cr, const Picture&) { Check(cr, true, true); }},
      {165, [](cairo_t* cr, const Picture&) { Chevron(cr, false, Hex(0xA3C0CE)); }},
      {166, [](cairo_t* cr, const Picture&) { Chevron(cr, false, Hex(0x78A3E3)); }},
      {167, [](cairo_t* cr, const Picture&) { Chevron(cr, true, Hex(0xA3C0CE)); }},
      {168, [](cairo_t* cr, const Picture&) { Chevron(cr, true, Hex(0x78A3E3)); }},
      {169, [](cairo_t* cr, const Picture&) { FolderButton(cr, Hex(0xE1E0FA), kIndigo); }},
      {170, [](cairo_t* cr, const Picture&) { FolderButton(cr, Hex(0xF1F1FF), kIndigoLight); }},
      {171, [](cairo_t* cr, const Picture&) { FolderButton(cr, kWhite, Hex(0xC9C9D9)); }},
      {174, [](cairo_t* cr, const Picture&) { PushButton(cr, kBand, kIndigoLight); }},
      {176, [](cairo_t* cr, const Picture&) { PushButton(cr, kBand, kIndigo); }},
      {177, [](cairo_t* cr, const Picture&) { PushButton(cr, kBand, kIndigoDark); }},
      {175, [](cairo_t* cr, const Picture&) { RoundIcon(cr, 30, kAmber, "!"); }},
      {192, [](cairo_t* cr, const Picture&) { RoundIcon(cr, 52, kIndigo, "?"); }},
      {178,
       [](cairo_t* cr, const Picture&) {
         // A face colour that exists only here. It lives for the synchronous TitleButton call that
         // reads it through the pointer.
         const Rgb face = Hex(0x6663CF);
         TitleButton(
             cr, Glyph::kClose, [] {}, &face, kWhite);
       }},
      {179,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kClose, [] {}, &kIndigo, kWhite);
       }},
      {180,
       [](cairo_t* cr, const Picture&) {
         TitleButton(
             cr, Glyph::kClose, [] {}, &kIndigoDark, kWhite);
       }},
      {182,
       [](cairo_t* cr, const Picture& p) {
         Fill(cr, kWhite, p.width, p.height);
         Emblem(cr, 155.5, 155.5, 1, EmblemLook::kFaded);
       }},
      {183,
       [](cairo_t* cr, const Picture& p) {
         Fill(cr, kWhite, p.width, p.height);
         Emblem(cr, 155.5, 155.5, 1, EmblemLook::kDone);
       }},
      {190,
       [](cairo_t* cr, const Picture& p) {
         Fill(cr, kWhite, p.width, p.height);
         Emblem(cr, 155.5, 155.5, 1, EmblemLook::kPending);
       }},
      {184,
       [](cairo_t* cr, const Picture&) {
         // A 9 × 9 dot. Radius 3.5 around the centre (4.5, 4.5) leaves a 1-pixel white margin.
         Fill(cr, kWhite, 9, 9);
         cairo_arc(cr, 4.5, 4.5, 3.5, 0, 2 * M_PI);
         Set(cr, kIndigo);
         cairo_fill(cr);
       }},
      {185, [](cairo_t* cr, const Picture& p) { ColorBackground(cr, 0, 0, p.width, p.height); }},
      {191, [](cairo_t* cr, const Picture& p) { Fill(cr, kWhite, p.width, p.height); }},
      {302, [](cairo_t* cr, const Picture&) { PushButton(cr, kBoxBody, Hex(0xB9B8D8)); }},
      {303, [](cairo_t* cr, const Picture&) { PushButton(cr, kBoxBody, kIndigoDark); }},
      {304, [](cairo_t* cr, const Picture&) { PushButton(cr, kBoxBody, kIndigoLight); }},
      {305, [](cairo_t* cr, const Picture&) { PushButton(cr, kBoxBody, kIndigo); }},
  };
  return painters;
}

}  // namespace

// The sizes listed here are the sizes of the surfaces the generator creates and passes to Paint.
// Several painters rely on them, drawing at fixed coordinates such as the emblem's 155.5 centre of
// a 311 picture. The id and the name together form the output file name.
std::vector<Picture> AllPictures() {
  return {
      {132, "product-on-white", 311, 311},
      {133, "product-finished", 311, 311},
      {138, "logo-on-white", 197, 44},
      {139, "logo-on-color", 197, 44},
      {140, "close", 17, 21},
      {142, "close-pressed", 17, 21},
      {143, "close-hover", 17, 21},
      {144, "minimize", 17, 21},
      {146, "minimize-pressed", 17, 21},
      {147, "minimize-hover", 17, 21},
      {148, "close-on-color", 17, 21},
      {149, "minimize-on-color", 17, 21},
      {150, "minimize-on-color-pressed", 17, 21},
      {151, "minimize-on-color-hover", 17, 21},
      {155, "bar", 602, 10},
      {156, "bar-track", 602, 10},
      {157, "check-empty", 14, 14},
      {158, "check-empty-hover", 14, 14},
      {159, "check-checked", 14, 14},
      {160, "check-checked-hover", 14, 14},
      {165, "chevron-down-light", 14, 8},
      {166, "chevron-down-dark", 14, 8},
      {167, "chevron-up-light", 14, 8},
      {168, "chevron-up-dark", 14, 8},
      {169, "folder-pressed", 29, 26},
      {170, "folder-hover", 29, 26},
      {171, "folder", 29, 26},
      {174, "box-button-hover", 100, 32},
      {175, "box-warning", 30, 30},
      {176, "box-button", 100, 32},
      {177, "box-button-pressed", 100, 32},
      {178, "box-close-hover", 17, 21},
      {179, "box-close", 17, 21},
      {180, "box-close-pressed", 17, 21},
      {182, "product-faded", 311, 311},
      {183, "product-done", 311, 311},
      {184, "dot", 9, 9},
      {185, "color-background", 622, 405},
      {187, "alt-logo-on-white", 197, 44},
      {188, "alt-logo-on-color", 197, 44},
      {190, "product", 311, 311},
      {191, "white-background", 622, 405},
      {192, "box-question", 52, 52},
      {302, "uninstall-button-disabled", 100, 32},
      {303, "uninstall-button-pressed", 100, 32},
      {304, "uninstall-button-hover", 100, 32},
      {305, "uninstall-button", 100, 32},
  };
}

void Paint(const Picture& picture, cairo_t* cr) {
  auto it = Painters().find(picture.id);
  // An id without a painter leaves the surface exactly as the caller created it.
  if (it != Painters().end()) it->second(cr, picture);
}

}  // namespace skin
