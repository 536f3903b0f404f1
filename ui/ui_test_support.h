// Helpers of the user-interface tests: an owner window that records the commands it gets,
// pixel checks on bitmaps, and the capture of a box as it shows itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "ui/colour_contrast.h"

namespace ui::testing_support {

// A modeless, headless dialog that records every WM_COMMAND (wParam, lParam) it receives.
class CommandRecorder {
 public:
  CommandRecorder();
  ~CommandRecorder();
  platform::HWND window() const { return window_; }
  const std::vector<std::pair<platform::WPARAM, platform::LPARAM>>& commands() const;

 private:
  platform::HWND window_;
};

// The number of pixels of row y in [x0, x1) equal to argb.
int CountPixels(const platform::Bitmap& bitmap, int y, int x0, int x1, std::uint32_t argb);

// The first and last row (inclusive) in the rectangle that holds a pixel other than
// background; {-1, -1} when there is none.
std::pair<int, int> InkRows(const platform::Bitmap& bitmap, const platform::RECT& area, std::uint32_t background);

// How a focus mark shows between a frame without it and the same frame with it: the changed
// pixels on ring's outline and elsewhere, how many of the outline's pixels lie inside the frame,
// and the lowest contrast of a changed pixel against the pixel it covered (21 when none).
// Pixels inside covered (a native child window over the frame, which hides them) do not count.
struct MarkPixels {
  int on_ring = 0;
  int off_ring = 0;
  int ring_in_frame = 0;
  double lowest_contrast = 21.0;
};
inline MarkPixels CompareMark(const platform::Bitmap& without, const platform::Bitmap& with, const platform::RECT& ring,
                              const platform::RECT& covered = {}) {
  MarkPixels result;
  for (int y = 0; y < with.height() && y < without.height(); ++y) {
    for (int x = 0; x < with.width() && x < without.width(); ++x) {
      if (x >= covered.left && x < covered.right && y >= covered.top && y < covered.bottom) continue;
      const bool inside = x >= ring.left && x < ring.right && y >= ring.top && y < ring.bottom;
      const bool outline =
          inside && (x == ring.left || x == ring.right - 1 || y == ring.top || y == ring.bottom - 1);
      if (outline) ++result.ring_in_frame;
      if (with.Pixel(x, y) == without.Pixel(x, y)) continue;
      ++(outline ? result.on_ring : result.off_ring);
      result.lowest_contrast = std::min(
          result.lowest_contrast, ContrastRatio(ColorOfPixel(with.Pixel(x, y)), ColorOfPixel(without.Pixel(x, y))));
    }
  }
  return result;
}

// A modal box as it shows itself: its settled frame, the picture its window shows, and the
// window's rectangle on the screen.
struct ShownBox {
  std::unique_ptr<platform::Bitmap> frame;    // the back buffer: what the box composed
  std::unique_ptr<platform::Bitmap> picture;  // what the window shows, at the window's size
  platform::RECT window{};
};

// Opens a box with open(), waits until its paint thread has drawn a settled frame (two copies
// a few paint periods apart the same, and opaque), and closes it with Escape.
inline ShownBox CaptureSettledBox(const std::function<void()>& open) {
  ShownBox shown;
  platform::SetDialogHook([&](platform::HWND window) {
    platform::GetWindowRect(window, &shown.window);
    std::unique_ptr<platform::Bitmap> previous;
    platform::PumpMessagesUntil(
        [&] {
          auto now = platform::CopyWindowBuffer(window);
          const bool settled = previous && now->width() == previous->width() &&
                               now->pixel_count() == previous->pixel_count() &&
                               std::equal(now->pixels(), now->pixels() + now->pixel_count(), previous->pixels()) &&
                               (now->Pixel(0, 0) >> 24) == 0xFF;
          previous = std::move(now);
          if (!settled) platform::PumpMessagesUntil([] { return false; }, 90);
          return settled;
        },
        10000);
    shown.frame = std::move(previous);
    shown.picture = platform::CopyWindowPicture(window);
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  open();
  platform::SetDialogHook(nullptr);
  return shown;
}

}  // namespace ui::testing_support
