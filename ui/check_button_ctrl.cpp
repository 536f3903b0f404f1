/*
 * Keeps a checked flag that the owner sets, and uses it to choose between the checked and
 * unchecked picture sets when drawing. It also uses the flag to add the checked bit to the
 * accessible states. Draw puts the picture over the whole control and the label over the control's
 * rectangle.
 */
#include "ui/check_button_ctrl.h"

namespace ui {

void CheckButtonCtrl::SetCheck(int checked) { checked_ = checked; }
int CheckButtonCtrl::GetCheck() const { return checked_; }

AccessibleRole CheckButtonCtrl::GetAccessibleRole() const { return AccessibleRole::kCheckBox; }

std::uint32_t CheckButtonCtrl::GetAccessibleStates() const {
  // Any nonzero value counts as checked, so SetCheck(2) reports checked just as SetCheck(1) does.
  return ButtonCtrlEx::GetAccessibleStates() | (checked_ != 0 ? platform::kAccessibleChecked : 0u);
}

void CheckButtonCtrl::SetCheckedBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
  checked_bitmaps_ = {normal, hover, pressed, disabled};
}

// A nonzero checked_ selects checked_bitmaps_, which stay all null until SetCheckedBitmaps is
// called.
HBITMAP CheckButtonCtrl::PickCheckBitmap() { return PickStateBitmap(checked_ != 0 ? checked_bitmaps_ : bitmaps_); }

int CheckButtonCtrl::Draw(HDC dc) {
  if (!visible_) return 0;
  HBITMAP bitmap = PickCheckBitmap();
  if (dc == nullptr) return 0;
  if (draw_bitmap_ != 0) DrawBitmap(dc, bitmap);
  // A control with no label still returns 1, meaning it was drawn.
  if (text_.empty()) return 1;
  DrawTextIn(dc, text_, rect_.Rect(), font_);
  // Records the whole control rectangle, not the text's measured extent.
  last_text_rect_ = rect_.Rect();
  return 1;
}

}  // namespace ui
