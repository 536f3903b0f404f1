// A native group frame inside a plain (decorated) dialog: a labelled border around a
// rectangle of the owner's client area, as a dialog's group box draws it. It takes no input.
// With a display it is a GtkFrame in a window of its own, below the children made after it
// (make it first, so that the controls it frames stay on top); without one it exists only as
// its label and rectangle.
//
// Create and destroy it on the GUI thread. The owner window must outlive the frame.
#pragma once

#include <memory>
#include <string>

#include "platform/gui_types.h"

namespace platform {

class NativeGroupBox {
 public:
  virtual ~NativeGroupBox() = default;
  virtual const std::wstring& text() const = 0;
  virtual const RECT& rect() const = 0;
  virtual bool IsOnScreen() const = 0;
};

// A frame labelled text around rect of owner's client area; null for an unknown owner.
std::unique_ptr<NativeGroupBox> CreateNativeGroupBox(HWND owner, const RECT& rect, const std::wstring& text);

}  // namespace platform
