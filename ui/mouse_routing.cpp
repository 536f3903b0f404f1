/*
 * Turns one window mouse message into calls on every input control, in list order, and keeps the
 * owner's button-down flag across messages so that later moves know the button is still held.
 */
#include "ui/mouse_routing.h"

#include "platform/gui_types.h"

namespace ui {

LRESULT RouteMouseMessage(const std::vector<ButtonCtrlEx*>& controls, std::int32_t& button_down, UINT message,
                          WPARAM wparam, LPARAM lparam) {
  const int x = platform::LOWORD(static_cast<WPARAM>(lparam));
  const int y = platform::GET_Y_LPARAM(lparam);
  LRESULT taken = 0;
  switch (message) {
    case platform::WM_MOUSEMOVE:
      // Moving back onto a button while the button is held shows it pressed again.
      for (ButtonCtrlEx* control : controls) {
        // The flag counts even when wparam lacks MK_LBUTTON, so after a press seen here the
        // controls keep getting presses on each move until the release clears it.
        if ((wparam & platform::MK_LBUTTON) || button_down != 0) {
          control->OnLButtonDown(x, y);
        } else {
          control->OnLButtonUp(x, y);
        }
      }
      for (ButtonCtrlEx* control : controls) control->OnMouseMove(x, y);
      return 0;
    case platform::WM_LBUTTONDOWN:
      button_down = 1;
      for (ButtonCtrlEx* control : controls) taken += control->OnLButtonDown(x, y);
      return taken;
    case platform::WM_LBUTTONUP:
      button_down = 0;
      for (ButtonCtrlEx* control : controls) taken += control->OnLButtonUp(x, y);
      return taken;
    default:
      return 0;
  }
}

}  // namespace ui
