// StaticCtrl: a picture and/or a text that does not react to the mouse (titles, messages,
// logos, icons). With DT_EDITCONTROL in its format a multi-line text is centred vertically in
// the control. It can also measure how its text wraps into lines, once, so an owner can place
// something right after the last line.
#pragma once

#include <vector>

#include "ui/common_ctrl.h"

namespace ui {

class StaticCtrl : public CommonCtrl {
 public:
  using CommonCtrl::CommonCtrl;

  // A null dc draws on the owner window.
  int Draw(HDC dc) override;
  virtual void SetMeasureLines(bool on);
  std::vector<int> GetLineWidths() const;

 private:
  // Splits the text into lines no wider than available and stores their widths (dc has the
  // control's font selected). Runs once per control.
  void MeasureLines(HDC dc, int available);

  bool measure_lines_ = false;
  bool lines_pending_ = true;
  std::vector<int> line_widths_;
};

}  // namespace ui
