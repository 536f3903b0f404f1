// A native single-line text box placed inside a skinned window at a rectangle of its client
// area: the only native child control of the setup window (its install-path box). With a
// display it is a GtkEntry in a child window of its own, so the owner's frame, painted around
// its rectangle, never covers it; without a display it keeps its text and state off screen, so
// tests drive it the same way.
//
// Create, change and destroy it on the GUI thread (calls from another thread are run there and
// waited for). The owner window must outlive the box.
#pragma once

#include <memory>
#include <string>

#include "platform/draw_context.h"
#include "platform/gui_types.h"

namespace platform {

class NativeEdit {
 public:
  virtual ~NativeEdit() = default;

  virtual void SetText(const std::wstring& text) = 0;
  // What the box shows now (what the user typed included).
  virtual std::wstring GetText() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  // The rectangle in the owner's client coordinates.
  virtual RECT GetRect() const = 0;
  // Whether a native widget shows the box (false without a display).
  virtual bool IsOnScreen() const = 0;

  // Puts the owner's keyboard focus into the box (GTK's focus: typing edits its text, and its
  // caret shows), or takes it out again, back to the owner window itself. A hidden or disabled
  // box does not take it, and loses it when it is hidden or disabled.
  virtual void Focus() = 0;
  virtual void Unfocus() = 0;
  // Whether the box has the owner's keyboard focus, however it got it (a click into it too).
  // Any thread.
  virtual bool HasFocus() const = 0;
};

// A box over rect of owner's client area, hidden and enabled, drawing its text with font (the
// default font when null; the font must outlive the box). Null for an unknown owner.
std::unique_ptr<NativeEdit> CreateNativeEdit(HWND owner, const RECT& rect, const Font* font);

}  // namespace platform
