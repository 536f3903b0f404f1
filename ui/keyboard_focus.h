// KeyboardFocus: the keyboard of a skinned window. It keeps which of the window's clickable
// controls has the focus, moves it with Tab and Shift+Tab through the visible, enabled controls
// in reading order (top to bottom, then left to right; the title-bar buttons last), presses the
// focused control with Enter or Space (the same command a click sends) and draws the focus mark:
// a 1-pixel ring in the skin's colour around the focused control, only once a key has been
// pressed, so a window used with the mouse alone looks exactly as designed.
//
// Threads: the owner's GUI thread sets the controls and handles the keys; the owner's paint
// thread draws the mark (the focus and the mark flag are atomic; the control lists are set
// before the painter starts and not changed afterwards).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/button_ctrl_ex.h"
#include "ui/ui_types.h"

namespace ui {

class KeyboardFocus {
 public:
  KeyboardFocus() = default;
  KeyboardFocus(const KeyboardFocus&) = delete;
  KeyboardFocus& operator=(const KeyboardFocus&) = delete;

  // The window's clickable controls: those of its body, and its title-bar buttons (which come
  // last in the order whatever their place). Hidden and disabled ones are skipped when the
  // order is computed, so the lists may hold every control of every page.
  void SetControls(std::vector<ButtonCtrlEx*> body, std::vector<ButtonCtrlEx*> title_bar);
  // The ring's colour; a control with a border colour of its own (ButtonColorCtrlEx) gets that.
  void SetMarkColor(COLORREF color) { mark_color_ = color; }
  // What Escape does (the close button's path); unset: Escape is not the focus's key.
  void SetEscapeAction(std::function<void()> action) { escape_ = std::move(action); }

  // The visible, enabled controls in focus order.
  std::vector<ButtonCtrlEx*> FocusOrder() const;
  // Gives control the focus (no mark until a key is pressed).
  void Focus(ButtonCtrlEx* control) { focused_.store(control); }
  // The focused control while it is in the order (visible and enabled), else null.
  ButtonCtrlEx* Focused() const;
  bool mark_shown() const { return mark_shown_.load(); }

  // The answer to WM_GETDLGCODE for key: true when the focus handles it itself (Enter, and
  // Escape when an escape action is set), so that the dialog manager does not turn it into a
  // command.
  bool WantsKey(WPARAM key) const;
  // WM_KEYDOWN (lParam kKeyShiftDown: Shift held). Tab and Shift+Tab move the focus (wrapping
  // round); Enter and Space press the focused control (with nothing focused they only put the
  // focus on the first control); Escape runs the escape action; the arrows do nothing. True
  // when the key was one of these; the first such key shows the mark.
  bool OnKeyDown(WPARAM key, LPARAM flags);

  // Draws the ring around the focused control into dc (the owner's frame, after its controls)
  // when the mark is shown and a control is focused.
  void DrawMark(HDC dc) const;
  // The ring's rectangle: the control's rectangle two pixels larger on every side, clear of
  // its own border.
  static RECT MarkRect(const ButtonCtrlEx& control);

 private:
  void Move(bool forward);

  std::vector<ButtonCtrlEx*> body_;
  std::vector<ButtonCtrlEx*> title_bar_;
  COLORREF mark_color_ = 0;
  std::function<void()> escape_;
  std::atomic<ButtonCtrlEx*> focused_{nullptr};
  std::atomic<bool> mark_shown_{false};
};

}  // namespace ui
