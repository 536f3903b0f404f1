/*
 * Paints a colour button. DrawFills picks the current state's fill, border and text colours,
 * floods the whole rectangle with the border colour, then fills the rectangle shrunk by the border
 * width with the fill colour. Draw then adds the text on top. The setters only store the four
 * per-state colours and the width that DrawFills reads.
 */
#include "ui/button_color_ctrl_ex.h"

namespace ui {

void ButtonColorCtrlEx::SetBorderColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  border_colors_ = {normal, hover, pressed, disabled};
}

void ButtonColorCtrlEx::SetBorderWidth(int width) { border_width_ = width; }

void ButtonColorCtrlEx::SetFillColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  fill_colors_ = {normal, hover, pressed, disabled};
}

bool ButtonColorCtrlEx::DrawFills(HDC dc) {
  const int state = state_.load();
  COLORREF fill = 0;
  COLORREF border = 0;
  // States outside 0 to 3 leave both colours 0, so nothing is filled and the text colour stays as
  // it was.
  if (state >= kNormal && state <= kDisabled) {
    fill = fill_colors_[state];
    border = border_colors_[state];
    current_text_color_ = colors_[state];
  }
  if (dc == nullptr) return false;
  const RECT& r = rect_.Rect();
  if (border != 0) FillSolid(dc, r, border);
  if (fill != 0) {
    // Example: the rectangle 10,10,90,50 with width 2 gets its fill over 12,12,88,48, leaving a
    // 2-pixel ring of border colour.
    FillSolid(dc,
              RECT{r.left + border_width_, r.top + border_width_, r.right - border_width_, r.bottom - border_width_},
              fill);
  }
  return true;
}

int ButtonColorCtrlEx::Draw(HDC dc) {
  if (!visible_) return 0;
  if (!DrawFills(dc)) return 0;
  if (!text_.empty()) DrawTextIn(dc, text_, rect_.Rect(), font_);
  return 1;
}

}  // namespace ui
