// A native push button inside a plain (decorated) dialog, at a rectangle of its client area: a
// click sends WM_COMMAND with the button's id to the owner, as a dialog's button does. With a
// display it is a GtkButton in a window of its own; without one it exists only as its id, and
// tests send the command themselves.
//
// Create and destroy it on the GUI thread. The owner window must outlive the button.
#pragma once

#include <memory>
#include <string>

#include "platform/gui_types.h"

namespace platform {

class NativeButton {
 public:
  virtual ~NativeButton() = default;
  virtual int id() const = 0;
  virtual bool IsOnScreen() const = 0;
};

// A visible button labelled text over rect of owner's client area; null for an unknown owner.
std::unique_ptr<NativeButton> CreateNativeButton(HWND owner, const RECT& rect, const std::wstring& text, int id);

}  // namespace platform
