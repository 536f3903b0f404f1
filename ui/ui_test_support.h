// Helpers of the user-interface tests: an owner window that records the commands it gets,
// and pixel checks on bitmaps.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/draw_context.h"
#include "platform/gui_window.h"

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

}  // namespace ui::testing_support
