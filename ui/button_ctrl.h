// ButtonCtrl: the adapter of a native button whose owner draws it (owner-drawn push button).
// It attaches to the button's window (which becomes its owner, the window's client rectangle
// its rectangle), forwards text and visibility to that window, and paints the item rectangle
// with a border, a pressed or normal face and the centred text when the owner asks it to.
// The framework keeps it for windows with native buttons; the setup's windows draw every
// button themselves.
#pragma once

#include "ui/common_ctrl.h"

namespace ui {

class ButtonCtrl : public CommonCtrl {
 public:
  // Attaches to the button window item.
  explicit ButtonCtrl(HWND item);

  // Draws the item in its normal look.
  int Draw(HDC dc) override;
  // The owner's draw-item request: paints rect (pressed or not) into dc.
  int DrawItem(HDC dc, const RECT& rect, bool pressed);
  void SetText(const std::wstring& text) override;
  void SetVisible(bool visible) override;
  void SetFaceColors(COLORREF border, COLORREF normal, COLORREF pressed);

 private:
  COLORREF border_color_ = platform::RGB(0xAD, 0xAD, 0xAD);
  COLORREF face_color_ = platform::RGB(0xE1, 0xE1, 0xE1);
  COLORREF pressed_color_ = platform::RGB(0xCC, 0xE4, 0xF7);
};

}  // namespace ui
