// KeyboardFocus: the keyboard of a skinned window. It keeps which of the window's clickable
// controls has the focus, moves it with Tab and Shift+Tab through the visible, enabled controls
// in reading order (top to bottom, then left to right; the title-bar buttons last), presses the
// focused control with Enter or Space (the same command a click sends) and draws the focus mark:
// a 1-pixel ring in the skin's colour around the focused control (black or white wherever that
// colour would not stand out by 3:1 from what it covers), only once a key has been
// pressed, so a window used with the mouse alone looks exactly as designed. A native text field
// (the setup's install-path box) can be a stop in the same order: Tab puts GTK's keyboard focus
// into it, where it keeps the keys that edit text, and Tab and Shift+Tab from it go on.
//
// Threads: the owner's GUI thread sets the controls and handles the keys; the owner's paint
// thread draws the mark (the focus and the mark flag are atomic; the control lists are set
// before the painter starts and not changed afterwards).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/native_edit.h"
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
  // A native text field of the body, a stop at its rectangle while it is visible and enabled
  // (null: none). It must outlive the focus.
  void SetTextField(platform::NativeEdit* field) { field_ = field; }
  // The ring's colour; a control with a border colour of its own (ButtonColorCtrlEx) gets that.
  void SetMarkColor(COLORREF color) { mark_color_ = color; }
  // What Escape does (the close button's path); unset: Escape is not the focus's key.
  void SetEscapeAction(std::function<void()> action) { escape_ = std::move(action); }

  // The visible, enabled controls in focus order (the text field's place left out).
  std::vector<ButtonCtrlEx*> FocusOrder() const;
  // Gives control the focus (no mark until a key is pressed), taking it from the text field.
  void Focus(ButtonCtrlEx* control);
  // The focused control while it is in the order (visible and enabled) and the text field does
  // not have the keyboard, else null.
  ButtonCtrlEx* Focused() const;
  // Whether the text field has the keyboard (by Tab or by a click into it).
  bool TextFieldFocused() const { return field_ != nullptr && field_->HasFocus(); }
  bool mark_shown() const { return mark_shown_.load(); }

  // The answer to WM_GETDLGCODE for key: true when the focus handles it itself (Enter, and
  // Escape when an escape action is set), so that the dialog manager does not turn it into a
  // command.
  bool WantsKey(WPARAM key) const;
  // WM_KEYDOWN (lParam kKeyShiftDown: Shift held). Tab and Shift+Tab move the focus (wrapping
  // round); Enter and Space press the focused control (with nothing focused they only put the
  // focus on the first control; in the text field they do nothing); Escape runs the escape
  // action; the arrows do nothing. True when the key was one of these; the first such key
  // shows the mark.
  bool OnKeyDown(WPARAM key, LPARAM flags);

  // Draws the ring around the focused control into dc (the owner's frame, after its controls)
  // when the mark is shown and a control is focused.
  void DrawMark(HDC dc) const;
  // The ring's rectangle: the control's rectangle two pixels larger on every side, clear of
  // its own border.
  static RECT MarkRect(const ButtonCtrlEx& control);

 private:
  // A stop of the order: a control, or the text field (control null).
  struct Stop {
    ButtonCtrlEx* control;
    RECT rect;
  };
  std::vector<Stop> Stops() const;
  void Move(bool forward);

  std::vector<ButtonCtrlEx*> body_;
  std::vector<ButtonCtrlEx*> title_bar_;
  platform::NativeEdit* field_ = nullptr;
  COLORREF mark_color_ = 0;
  std::function<void()> escape_;
  std::atomic<ButtonCtrlEx*> focused_{nullptr};
  std::atomic<bool> mark_shown_{false};
};

}  // namespace ui
