// Implementation of the shared helpers of the user-interface tests (ui_test_support.h).
#include "ui/ui_test_support.h"

#include <map>

namespace ui::testing_support {
namespace {

// Commands are filed by window, so several recorders that are alive at once each keep their own
// list.
std::map<platform::HWND, std::vector<std::pair<platform::WPARAM, platform::LPARAM>>> g_commands;

platform::LRESULT RecordingProc(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                                platform::LPARAM lparam) {
  // Only WM_COMMAND is reported as handled (1); every other message returns 0 and is left to the
  // default dialog handling.
  if (message != platform::WM_COMMAND) return 0;
  g_commands[window].emplace_back(wparam, lparam);
  return 1;
}

}  // namespace

CommandRecorder::CommandRecorder() {
  platform::DialogTemplate dialog;
  dialog.width_du = 100;
  dialog.height_du = 100;
  window_ = platform::CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  // Clearing the list drops any entries left under a handle value that an earlier recorder also
  // used.
  g_commands[window_].clear();
}

CommandRecorder::~CommandRecorder() {
  platform::DestroyWindow(window_);
  g_commands.erase(window_);
}

const std::vector<std::pair<platform::WPARAM, platform::LPARAM>>& CommandRecorder::commands() const {
  // operator[] adds an empty list if the window has no entry, so the call never fails.
  return g_commands[window_];
}

int CountPixels(const platform::Bitmap& bitmap, int y, int x0, int x1, std::uint32_t argb) {
  int count = 0;
  for (int x = x0; x < x1; ++x) count += bitmap.Pixel(x, y) == argb ? 1 : 0;
  return count;
}

std::pair<int, int> InkRows(const platform::Bitmap& bitmap, const platform::RECT& area, std::uint32_t background) {
  int first = -1;
  int last = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (bitmap.Pixel(x, y) != background) {
        if (first < 0) first = y;
        last = y;
        // One pixel of ink is enough to count the row, so the scan moves on to the next row; last
        // keeps moving down to the lowest inked row.
        break;
      }
    }
  }
  return {first, last};
}

}  // namespace ui::testing_support
