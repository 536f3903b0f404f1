// CommonRect: a control's rectangle in its owner's client coordinates (96-DPI design units),
// with its size and a second, zero-based rectangle (0, 0, width, height) kept beside it.
// A plain value; copies are member-wise.
#pragma once

#include "ui/ui_types.h"

namespace ui {

class CommonRect {
 public:
  CommonRect() = default;
  CommonRect(int left, int top, int right, int bottom) { Set(left, top, right, bottom); }

  // Sets the rectangle and recomputes the size and the zero-based rectangle.
  void Set(int left, int top, int right, int bottom);
  // Left and top move out by n, but not below 0; right and bottom move out by n.
  void Inflate(int n);
  // Left and top move in by n (raised to 0 when that is negative); right and bottom move in by n.
  void Deflate(int n);

  int Width() const { return zero_.right; }
  int Height() const { return zero_.bottom; }
  const RECT& Rect() const { return rect_; }
  const RECT& ZeroRect() const { return zero_; }
  int left() const { return rect_.left; }
  int top() const { return rect_.top; }
  int right() const { return rect_.right; }
  int bottom() const { return rect_.bottom; }

 private:
  RECT rect_;
  RECT zero_;
};

}  // namespace ui
