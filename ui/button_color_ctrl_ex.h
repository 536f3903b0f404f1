// ButtonColorCtrlEx: a button drawn from colours instead of pictures: a border of the state's
// border colour and a face of the state's fill colour inside it, with the text on top. A
// colour of 0 skips that fill (so pure black cannot be used there).
#pragma once

#include "ui/button_ctrl_ex.h"

namespace ui {

class ButtonColorCtrlEx : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  int Draw(HDC dc) override;
  virtual void SetBorderColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  virtual void SetBorderWidth(int width);
  virtual void SetFillColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  // The border colour of state (0 to 3); 0 when the button has no border.
  COLORREF GetBorderColor(int state) const { return border_colors_[static_cast<std::size_t>(state & 3)]; }

 protected:
  // The border and the face of the current state; false when the control is not drawn.
  bool DrawFills(HDC dc);

  std::array<COLORREF, 4> fill_colors_{};
  std::array<COLORREF, 4> border_colors_{};
  int border_width_ = 0;
};

}  // namespace ui
