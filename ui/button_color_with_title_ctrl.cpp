/*
 * Stores an icon, a title with its own font and colour, and three placement rectangles. Draw lays
 * them over the colour button's fills in order: the icon, then the title, then the text, each
 * offset by the control's top-left corner.
 */
#include "ui/button_color_with_title_ctrl.h"

#include "platform/gui_window.h"

namespace ui {

void ButtonColorWithTitleCtrl::SetIcon(HBITMAP icon) { icon_ = icon; }
void ButtonColorWithTitleCtrl::SetTitle(const std::wstring& title) { title_ = title; }
void ButtonColorWithTitleCtrl::SetTitleFont(HFONT font) { title_font_ = font; }
void ButtonColorWithTitleCtrl::SetTitleColor(COLORREF color) { title_color_ = color; }

void ButtonColorWithTitleCtrl::SetTitleRect(int left, int top, int right, int bottom) {
  title_rect_ = RECT{left, top, right, bottom};
}

void ButtonColorWithTitleCtrl::SetTextRect(int left, int top, int right, int bottom) {
  text_rect_ = RECT{left, top, right, bottom};
}

void ButtonColorWithTitleCtrl::SetIconRect(int x, int y, int width, int height) {
  // Here right and bottom hold the width and height, which Draw passes straight on as the drawn
  // size rather than as edges.
  icon_rect_ = RECT{x, y, width, height};
}

int ButtonColorWithTitleCtrl::Draw(HDC dc) {
  if (!visible_) return 0;
  if (!DrawFills(dc)) return 0;
  const int left = rect_.left();
  const int top = rect_.top();
  if (icon_ != nullptr) {
    DrawBitmapAt(dc, icon_, left + icon_rect_.left, top + icon_rect_.top, icon_rect_.right, icon_rect_.bottom);
  }
  if (!title_.empty()) {
    // The title is drawn in title_color_ by swapping it into the colour DrawTextIn uses. The
    // state's colour is then put back, so the text drawn below still gets it.
    const COLORREF state_color = current_text_color_;
    current_text_color_ = title_color_;
    DrawTextIn(dc, title_,
               RECT{left + title_rect_.left, top + title_rect_.top, left + title_rect_.right, top + title_rect_.bottom},
               title_font_);
    current_text_color_ = state_color;
  }
  // The text rectangle is an offset from the control's corner too, not the full control rectangle
  // the base class uses.
  if (!text_.empty()) {
    DrawTextIn(dc, text_,
               RECT{left + text_rect_.left, top + text_rect_.top, left + text_rect_.right, top + text_rect_.bottom},
               font_);
  }
  return 1;
}

}  // namespace ui
