// The mouse routing every skinned owner does from its OnMessage hook: the mouse messages go
// to each input control; the answer to a press tells the dialog base whether a control took
// it (capture the mouse) or not (drag the window).
#pragma once

#include <cstdint>
#include <vector>

#include "ui/button_ctrl_ex.h"
#include "ui/ui_types.h"

namespace ui {

// Handles WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP (x = low word of lParam, y = its
// signed high word), keeping the owner's button-down flag; other messages answer 0.
//   move: with the left button down (MK_LBUTTON or the flag) every control sees a press at
//         the point, otherwise a release; then every control sees the move. Answers 0.
//   down: sets the flag; every control sees the press; answers the number that took it.
//   up:   clears the flag; every control sees the release; answers the number that took it.
LRESULT RouteMouseMessage(const std::vector<ButtonCtrlEx*>& controls, std::int32_t& button_down, UINT message,
                          WPARAM wparam, LPARAM lparam);

}  // namespace ui
