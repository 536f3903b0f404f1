/*
 * Draws the link: its state bitmap when draw_bitmap_ is set, then its text. The hover font
 * replaces the normal font only in the hover or pressed state, and only when one was set. The
 * result is 0 when the link is hidden or there is no context.
 */
#include "ui/hy_link_ctrl_ex.h"

namespace ui {

void HyLinkCtrlEx::SetHoverFont(HFONT font) { hover_font_ = font; }

int HyLinkCtrlEx::Draw(HDC dc) {
  if (!visible_) return 0;
  const int state = state_.load();
  HBITMAP bitmap = PickStateBitmap(bitmaps_);
  if (dc == nullptr) return 0;
  if (draw_bitmap_ != 0) DrawBitmap(dc, bitmap);
  if (text_.empty()) return 1;
  // Without a hover font the link keeps its font.
  HFONT font = font_;
  if ((state == kHover || state == kPressed) && hover_font_ != nullptr) font = hover_font_;
  DrawTextIn(dc, text_, rect_.Rect(), font);
  return 1;
}

AccessibleRole HyLinkCtrlEx::GetAccessibleRole() const { return AccessibleRole::kLink; }

}  // namespace ui
