/*
 * Wraps a native owner-drawn button. The constructor takes the window's client rectangle as the
 * control's rectangle and the window's text as its text. The setters mirror text and visibility
 * onto that window. DrawItem paints a one-pixel border, a face whose colour depends on pressed,
 * and the text centred on a single line.
 */
#include "ui/button_ctrl.h"

#include "platform/gui_window.h"

namespace ui {
namespace {

RECT ClientRectOf(HWND item) {
  RECT rect;
  // A failed query gives an all-zero rectangle rather than an uninitialised one.
  if (!platform::GetClientRect(item, &rect)) rect = RECT{};
  return rect;
}

}  // namespace

ButtonCtrl::ButtonCtrl(HWND item)
    : CommonCtrl(item, ClientRectOf(item).left, ClientRectOf(item).top, ClientRectOf(item).right,
                 ClientRectOf(item).bottom) {
  text_ = platform::GetWindowText(item);
}

int ButtonCtrl::Draw(HDC dc) { return DrawItem(dc, rect_.Rect(), false); }

int ButtonCtrl::DrawItem(HDC dc, const RECT& rect, bool pressed) {
  if (!visible_ || dc == nullptr) return 0;
  // The border colour floods the whole item; the face then covers all but a one-pixel ring.
  FillSolid(dc, rect, border_color_);
  FillSolid(dc, RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1},
            pressed ? pressed_color_ : face_color_);
  if (!text_.empty()) {
    dc->SetBkMode(platform::TRANSPARENT);
    dc->SetTextColor(current_text_color_);
    // The previous font is kept only when one was selected, and it is put back after drawing so
    // the context is left as it came.
    HFONT previous = font_ != nullptr ? dc->SelectFont(font_) : nullptr;
    RECT text_rect = rect;
    dc->DrawText(text_, &text_rect, platform::DT_SINGLELINE | platform::DT_CENTER | platform::DT_VCENTER);
    if (font_ != nullptr) dc->SelectFont(previous);
  }
  return 1;
}

void ButtonCtrl::SetText(const std::wstring& text) {
  CommonCtrl::SetText(text);
  platform::SetWindowText(owner_, text);
}

void ButtonCtrl::SetVisible(bool visible) {
  CommonCtrl::SetVisible(visible);
  platform::ShowWindow(owner_, visible ? platform::SW_SHOW : platform::SW_HIDE);
}

void ButtonCtrl::SetFaceColors(COLORREF border, COLORREF normal, COLORREF pressed) {
  border_color_ = border;
  face_color_ = normal;
  pressed_color_ = pressed;
}

}  // namespace ui
