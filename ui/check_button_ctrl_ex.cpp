/*
 * Draws a check box whose picture and label sit in separate sub-rectangles. Each is stored as an
 * offset and size from the control's top-left. Draw and GetTextArea add those offsets to the
 * control's current position, so moving the control moves both. Draw measures the label before
 * drawing it and keeps the measured rectangle for GetTextRect.
 */
#include "ui/check_button_ctrl_ex.h"

#include "platform/gui_window.h"

namespace ui {

void CheckButtonCtrlEx::SetIconRect(int x, int y, int width, int height) {
  icon_x_ = x;
  icon_y_ = y;
  icon_width_ = width;
  icon_height_ = height;
}

void CheckButtonCtrlEx::SetTextRect(int x, int y, int width, int height) {
  text_x_ = x;
  text_y_ = y;
  text_width_ = width;
  text_height_ = height;
}

RECT CheckButtonCtrlEx::GetTextArea() const {
  const int left = rect_.left() + text_x_;
  const int top = rect_.top() + text_y_;
  // For example, a control at (100, 40) with text rect (20, 2, 80, 16) gives {120, 42, 200, 58}.
  return RECT{left, top, left + text_width_, top + text_height_};
}

int CheckButtonCtrlEx::Draw(HDC dc) {
  if (!visible_) return 0;
  HBITMAP bitmap = PickCheckBitmap();
  if (dc == nullptr) return 0;
  const int left = rect_.left();
  const int top = rect_.top();
  if (draw_bitmap_ != 0) DrawBitmapAt(dc, bitmap, left + icon_x_, top + icon_y_, icon_width_, icon_height_);
  if (!text_.empty()) {
    const RECT text_rect{left + text_x_, top + text_y_, left + text_x_ + text_width_, top + text_y_ + text_height_};
    dc->SetBkMode(platform::TRANSPARENT);
    dc->SetTextColor(current_text_color_);
    HFONT previous = font_ != nullptr ? dc->SelectFont(font_) : nullptr;
    RECT measured = text_rect;
    // DT_CALCRECT only resizes measured to the text and draws nothing, so the call below draws
    // into a fresh copy of text_rect.
    dc->DrawText(text_, &measured, text_format_ | platform::DT_CALCRECT);
    last_text_rect_ = measured;
    RECT drawn = text_rect;
    dc->DrawText(text_, &drawn, text_format_);
    // The font is restored and the owner invalidated only when a font was selected, as in
    // DrawTextIn.
    if (font_ != nullptr) {
      dc->SelectFont(previous);
      InvalidateTextIn(dc, text_rect);
    }
  }
  return 1;
}

}  // namespace ui
