// ButtonCtrlEx: a skinned push button drawn from up to four state pictures with a text over
// them, following the mouse through its owner (hover, pressed, back to normal) and sending
// WM_COMMAND to the owner when a press is released on it. The base of every clickable control.
//
// State machine (nothing happens while the button is hidden or disabled):
//   mouse move:  on it → pressed (2) if the press started on it, else hover (1); off it → normal, press forgotten
//   button down: on it → pressed, press remembered;                             off it → normal, press forgotten
//   button up:   only after a press: on it → hover and WM_COMMAND;               off it → normal
// The mouse operations answer 1 when the point is on the control.
#pragma once

#include "ui/common_ctrl.h"

namespace ui {

class ButtonCtrlEx : public CommonCtrl {
 public:
  ButtonCtrlEx(HWND owner, int left, int top, int right, int bottom);

  int Draw(HDC dc) override;
  // Disabling shows the disabled state at once; enabling keeps the look until the mouse moves.
  void SetEnabled(bool enabled) override;
  virtual int OnMouseMove(int x, int y);
  virtual int OnLButtonDown(int x, int y);
  virtual int OnLButtonUp(int x, int y);

  // A push button that can take the focus; a click sends its command while it is visible and
  // enabled.
  AccessibleRole GetAccessibleRole() const override;
  std::uint32_t GetAccessibleStates() const override;
  bool GetClickCommand(WPARAM* wparam, LPARAM* lparam) const override;
  bool AccessibleClick() override;

 protected:
  // Picks the state's picture and text colour (states 0 to 3); null for another state.
  HBITMAP PickStateBitmap(const std::array<HBITMAP, 4>& bitmaps);
  // Sends the click to the owner, synchronously.
  void SendCommand();
};

}  // namespace ui
