/*
 * Keeps a progress bar's range, position, border and colours. Draw turns the position into a
 * filled width over the inner rectangle, and GetAccessibleValue turns it into a percentage. Only
 * the position is stored atomically and read with load().
 */
#include "ui/process_ctrl.h"

#include <algorithm>

namespace ui {

void ProcessCtrl::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void ProcessCtrl::SetPos(int position) {
  position_ = position;
  Draw(nullptr);
}

void ProcessCtrl::SetBorder(int width, COLORREF color) {
  border_width_ = width;
  border_color_ = color;
}

void ProcessCtrl::SetBarColors(COLORREF filled, COLORREF empty) {
  filled_color_ = filled;
  empty_color_ = empty;
}

int ProcessCtrl::FilledWidth(int inner_width) const {
  // An empty range would divide by zero, and a position outside the range would paint
  // beyond the bar: both are kept inside the track.
  if (maximum_ == minimum_ || inner_width <= 0) return 0;
  // Range 0..100, position 33, inner width 602: 33 × 602 / 100 = 198.66, truncated to 198. A
  // reversed range still divides safely, and the clamp keeps the result in the track.
  const double filled = static_cast<double>(position_.load() - minimum_) * inner_width / (maximum_ - minimum_);
  return static_cast<int>(std::clamp(filled, 0.0, static_cast<double>(inner_width)));
}

int ProcessCtrl::Draw(HDC dc) {
  if (!visible_) return 0;
  std::unique_ptr<platform::DrawContext> owner_dc;
  dc = ContextOrOwner(dc, owner_dc);
  if (dc == nullptr) return 0;
  // The border is the whole rectangle filled in one colour; the inner parts painted after it cover
  // all but a frame border_width_ wide.
  if (border_width_ > 0) FillSolid(dc, rect_.Rect(), border_color_);
  CommonRect inner = rect_;
  inner.Deflate(border_width_);
  const int filled = FilledWidth(inner.Width());
  if (draw_bitmap_ != 0) {
    DrawBitmapAt(dc, bitmaps_[kNormal], inner.left(), inner.top(), inner.Width(), inner.Height());
    // The hover picture is drawn over the track across only the filled width, so the fill grows
    // from the left edge.
    DrawBitmapAt(dc, bitmaps_[kHover], inner.left(), inner.top(), filled, inner.Height());
  } else {
    FillSolid(dc, RECT{inner.left(), inner.top(), inner.left() + filled, inner.bottom()}, filled_color_);
    FillSolid(dc, RECT{inner.left() + filled, inner.top(), inner.right(), inner.bottom()}, empty_color_);
  }
  return 1;
}

AccessibleRole ProcessCtrl::GetAccessibleRole() const { return AccessibleRole::kProgressBar; }

int ProcessCtrl::GetAccessibleValue() const {
  if (maximum_ <= minimum_) return 0;
  // Widened to long long so the × 100 cannot overflow; range 50..150 at 100 gives 50.
  const long long percent = (static_cast<long long>(position_.load()) - minimum_) * 100 / (maximum_ - minimum_);
  return static_cast<int>(std::clamp(percent, 0LL, 100LL));
}

}  // namespace ui
