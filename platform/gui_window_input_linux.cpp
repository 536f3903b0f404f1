// Input routing: mouse, keys and close requests from the native side, and mouse capture.

#include <atomic>

#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

std::atomic<WindowTag*> g_capture{nullptr};

void Window::NativeMouse(UINT message, int x, int y, bool left_button_down) {
  auto self = shared_from_this();
  if (disabled.load() > 0) return;
  // The dialog lays its controls out in design units: so does the pointer.
  const int dpi = frame_dpi.load();
  Dispatch(self, message, left_button_down ? MK_LBUTTON : 0,
           MAKELPARAM(FrameCoordinate(x, dpi), FrameCoordinate(y, dpi)));
}

bool Window::NativeKey(WPARAM virtual_key, bool alt, bool shift) {
  auto self = shared_from_this();
  if (disabled.load() > 0) return true;
  if (alt && virtual_key == VK_F4) {
    Dispatch(self, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  return DeliverQueued(self, WM_KEYDOWN, virtual_key, shift ? kKeyShiftDown : 0) != 0;
}

void Window::NativeCloseRequest() {
  auto self = shared_from_this();
  if (disabled.load() > 0) return;
  Dispatch(self, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool IsWindowEnabled(HWND handle) {
  auto window = LookupWindow(handle);
  return window && window->disabled.load() == 0;
}

HWND SetCapture(HWND handle) {
  if (!IsWindow(handle)) return nullptr;
  // With a display, GTK's implicit grab already keeps the pointer with the window while the
  // button is held; the handle is what GetCapture reports.
  return g_capture.exchange(handle);
}

bool ReleaseCapture() {
  g_capture.store(nullptr);
  return true;
}

HWND GetCapture() {
  HWND handle = g_capture.load();
  return IsWindow(handle) ? handle : nullptr;
}

}  // namespace platform
