// CheckButtonCtrlEx: a check box with its box picture and its label placed separately inside
// the control (both relative to its top-left); it records where the label's text ended up.
#pragma once

#include "ui/check_button_ctrl.h"

namespace ui {

class CheckButtonCtrlEx : public CheckButtonCtrl {
 public:
  using CheckButtonCtrl::CheckButtonCtrl;

  int Draw(HDC dc) override;
  virtual void SetIconRect(int x, int y, int width, int height);
  virtual void SetTextRect(int x, int y, int width, int height);
  RECT GetTextArea() const override;

 private:
  int icon_x_ = 0, icon_y_ = 0, icon_width_ = 0, icon_height_ = 0;
  int text_x_ = 0, text_y_ = 0, text_width_ = 0, text_height_ = 0;
};

}  // namespace ui
