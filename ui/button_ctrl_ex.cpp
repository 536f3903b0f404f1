/*
 * Implements the skinned push button. The mouse handlers move state_ between normal, hover and
 * pressed, and pressed_ records whether a press began on the control. Draw uses state_ to pick a
 * picture and a text colour. A release on the control after a press sends the owner WM_COMMAND
 * through SendCommand, and the accessibility members reuse the same parameters.
 */
#include "ui/button_ctrl_ex.h"

#include "platform/gui_window.h"

namespace ui {

ButtonCtrlEx::ButtonCtrlEx(HWND owner, int left, int top, int right, int bottom)
    : CommonCtrl(owner, left, top, right, bottom) {
  // Text colours per state, indexed normal, hover, pressed, disabled to match state_.
  colors_ = {platform::RGB(0x33, 0x33, 0x33), platform::RGB(0x66, 0x66, 0x66), platform::RGB(0x11, 0x11, 0x11),
             platform::RGB(0x99, 0x99, 0x99)};
}

HBITMAP ButtonCtrlEx::PickStateBitmap(const std::array<HBITMAP, 4>& bitmaps) {
  const int state = state_.load();
  // An out-of-range state gives no picture and leaves the previous text colour in place.
  if (state < kNormal || state > kDisabled) return nullptr;
  current_text_color_ = colors_[state];
  return bitmaps[state];
}

int ButtonCtrlEx::Draw(HDC dc) {
  if (!visible_) return 0;
  HBITMAP bitmap = PickStateBitmap(bitmaps_);
  if (dc == nullptr) return 0;
  // Pictures are drawn only when draw_bitmap_ is non-zero; the text is drawn either way.
  if (draw_bitmap_ != 0) DrawBitmap(dc, bitmap);
  if (text_.empty()) return 1;
  DrawTextIn(dc, text_, rect_.Rect(), font_);
  // Updated only when text is drawn, so it keeps the last rectangle used for text.
  last_text_rect_ = rect_.Rect();
  return 1;
}

void ButtonCtrlEx::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // Enabling does not touch state_, so the disabled look stays until the next mouse event sets a
  // state.
  if (!enabled) state_ = kDisabled;
}

int ButtonCtrlEx::OnMouseMove(int x, int y) {
  if (!visible_ || !enabled_) return 0;
  if (HitTest(x, y)) {
    // Because pressed_ remembers that the press began here, moving back on while held shows
    // pressed rather than hover.
    state_ = pressed_ ? kPressed : kHover;
    return 1;
  }
  state_ = kNormal;
  pressed_ = false;
  return 0;
}

int ButtonCtrlEx::OnLButtonDown(int x, int y) {
  if (!visible_ || !enabled_) return 0;
  if (HitTest(x, y)) {
    pressed_ = true;
    state_ = kPressed;
    return 1;
  }
  state_ = kNormal;
  pressed_ = false;
  return 0;
}

int ButtonCtrlEx::OnLButtonUp(int x, int y) {
  // A release with no press begun on the control is ignored, wherever the point is.
  if (!visible_ || !enabled_ || !pressed_) return 0;
  pressed_ = false;
  if (HitTest(x, y)) {
    // Hover, not normal, since the pointer is still on the control.
    state_ = kHover;
    SendCommand();
    return 1;
  }
  state_ = kNormal;
  return 0;
}

void ButtonCtrlEx::SendCommand() {
  // A negative command code sends the id as wParam and 0 as lParam. Any other code, zero included,
  // becomes the wParam with the id as lParam. Example: id 1620 with code 7 gives (7, 1620).
  if (command_code_ < 0) {
    platform::SendMessage(owner_, platform::WM_COMMAND, static_cast<WPARAM>(id_), 0);
  } else {
    platform::SendMessage(owner_, platform::WM_COMMAND, static_cast<WPARAM>(command_code_), id_);
  }
}

AccessibleRole ButtonCtrlEx::GetAccessibleRole() const { return AccessibleRole::kPushButton; }

std::uint32_t ButtonCtrlEx::GetAccessibleStates() const {
  return CommonCtrl::GetAccessibleStates() | platform::kAccessibleFocusable;
}

// Produces the same parameters SendCommand would send, without sending them; when it returns
// false, both outputs are left untouched.
bool ButtonCtrlEx::GetClickCommand(WPARAM* wparam, LPARAM* lparam) const {
  if (!visible_ || !enabled_) return false;
  if (command_code_ < 0) {
    *wparam = static_cast<WPARAM>(id_);
    *lparam = 0;
  } else {
    *wparam = static_cast<WPARAM>(command_code_);
    *lparam = id_;
  }
  return true;
}

bool ButtonCtrlEx::AccessibleClick() {
  if (!visible_ || !enabled_) return false;
  SendCommand();
  return true;
}

}  // namespace ui
