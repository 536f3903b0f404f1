// CheckButtonCtrl: a button with a second set of state pictures shown while it is checked.
// It does not toggle itself: the owner's command handler calls SetCheck.
#pragma once

#include "ui/button_ctrl_ex.h"

namespace ui {

class CheckButtonCtrl : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  int Draw(HDC dc) override;
  virtual void SetCheck(int checked);
  virtual int GetCheck() const;
  virtual void SetCheckedBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled);
  AccessibleRole GetAccessibleRole() const override;
  std::uint32_t GetAccessibleStates() const override;

 protected:
  // The state picture from the checked or the unchecked set, and the state's text colour.
  HBITMAP PickCheckBitmap();

  std::array<HBITMAP, 4> checked_bitmaps_{};
  std::atomic<int> checked_{0};
};

}  // namespace ui
