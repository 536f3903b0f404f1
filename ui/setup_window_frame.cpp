/*
 * Composes and shows setup window frames by moving pixels only: CopyPicture pastes a picture into
 * a frame with clipping, and the two blit functions send a frame to a drawing context either whole
 * or around a hole. Neither blit draws anything when the target is null.
 */
#include "ui/setup_window_frame.h"

#include <algorithm>

namespace ui {

void CopyPicture(platform::Bitmap& frame, const platform::Bitmap& picture, int x, int y) {
  // left and right are the frame columns the picture covers. For example, x = −10, picture width
  // 40 and frame width 100 give columns 0 to 30, read from picture column 10.
  const int left = std::max(0, x);
  const int right = std::min(frame.width(), x + picture.width());
  if (left >= right) return;
  for (int row = std::max(0, y); row < std::min(frame.height(), y + picture.height()); ++row) {
    // Each frame row reads picture row row − y, starting at picture column left − x.
    const std::uint32_t* from = picture.pixels() + static_cast<std::size_t>(row - y) * picture.width() + (left - x);
    std::copy(from, from + (right - left), frame.pixels() + static_cast<std::size_t>(row) * frame.width() + left);
  }
}

void BlitFrame(HDC target, const platform::Bitmap& frame, int width, int height) {
  if (target != nullptr) target->BitBlt(0, 0, width, height, &frame, 0, 0);
}

void BlitFrameAround(HDC target, const platform::Bitmap& frame, int width, int height, const RECT& hole) {
  if (target == nullptr) return;
  // The hole is clamped to the frame, and bottom and right never fall below top and left. A hole
  // wholly outside the frame therefore leaves empty pieces, and the whole frame is copied.
  const int top = std::clamp(static_cast<int>(hole.top), 0, height);
  const int bottom = std::clamp(static_cast<int>(hole.bottom), top, height);
  const int left = std::clamp(static_cast<int>(hole.left), 0, width);
  const int right = std::clamp(static_cast<int>(hole.right), left, width);
  auto piece = [&](int x, int y, int w, int h) {
    // Pieces with no width or height are skipped.
    if (w > 0 && h > 0) target->BitBlt(x, y, w, h, &frame, x, y);
  };
  piece(0, 0, width, top);                         // above
  piece(0, top, left, bottom - top);               // left of it
  piece(right, top, width - right, bottom - top);  // right of it
  piece(0, bottom, width, height - bottom);        // below
}

}  // namespace ui
