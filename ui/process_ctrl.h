// ProcessCtrl: a progress bar: an optional border, then the filled part and the empty track,
// drawn either from two pictures (normal state: the track, hover state: the fill) or from two
// colours. Setting the position redraws the bar on the owner window at once.
#pragma once

#include "ui/common_ctrl.h"

namespace ui {

class ProcessCtrl : public CommonCtrl {
 public:
  using CommonCtrl::CommonCtrl;

  // A null dc draws on the owner window.
  int Draw(HDC dc) override;
  virtual void SetRange(int minimum, int maximum);
  virtual void SetPos(int position);
  virtual void SetBorder(int width, COLORREF color);
  virtual void SetBarColors(COLORREF filled, COLORREF empty);

  // The filled width for the current position over an inner width: (position − minimum) ×
  // width / (maximum − minimum), truncated, kept within 0 and width.
  int FilledWidth(int inner_width) const;

  // A progress bar whose value is the position in percent of the range.
  AccessibleRole GetAccessibleRole() const override;
  int GetAccessibleValue() const override;

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  std::atomic<int> position_{0};
  int border_width_ = 0;
  COLORREF border_color_ = 0;
  COLORREF filled_color_ = 0;
  COLORREF empty_color_ = 0;
};

}  // namespace ui
