/*
 * Keeps the zero-based rectangle in step with each change: Inflate and Deflate go through Set,
 * which recomputes it from the new edges.
 */
#include "ui/common_rect.h"

#include <algorithm>

namespace ui {

void CommonRect::Set(int left, int top, int right, int bottom) {
  rect_ = RECT{left, top, right, bottom};
  zero_ = RECT{0, 0, right - left, bottom - top};
}

void CommonRect::Inflate(int n) {
  Set(std::max(rect_.left - n, 0), std::max(rect_.top - n, 0), rect_.right + n, rect_.bottom + n);
}

void CommonRect::Deflate(int n) {
  Set(std::max(rect_.left + n, 0), std::max(rect_.top + n, 0), rect_.right - n, rect_.bottom - n);
}

}  // namespace ui
