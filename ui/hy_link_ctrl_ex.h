// HyLinkCtrlEx: a text link: a button without a face whose font changes to the hover font
// (normally the same face underlined) while the mouse is over it or pressing it.
#pragma once

#include "ui/button_ctrl_ex.h"

namespace ui {

class HyLinkCtrlEx : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  int Draw(HDC dc) override;
  AccessibleRole GetAccessibleRole() const override;
  virtual void SetHoverFont(HFONT font);

 private:
  HFONT hover_font_ = nullptr;
};

}  // namespace ui
