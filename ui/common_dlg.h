// CommonDlg: the base of every window the setup shows (the setup window, the skinned message
// boxes, the diagnostics window). It turns the window's messages into a few virtual
// operations, centres and sizes the window for the screen's DPI from a design size, lets the
// user drag a caption-less window by any spot that is not a control, and ends the dialog on
// OK or Cancel when the end flags allow it.
//
// All operations run on the GUI thread that owns the dialog; a subclass that paints from a
// helper thread does its own locking. The object is created by the code that shows the dialog
// and outlives the window.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui_window.h"
#include "ui/ui_types.h"

namespace ui {

// The face of the uninstall box and the setup window's alternative face.
extern const wchar_t* const UI_FONT_FACE_DEFAULT;
// The face of the skinned windows' texts ("Microsoft YaHei"; fontconfig supplies a CJK sans
// where it is not installed).
inline constexpr wchar_t kUiFontFace[] = L"微软雅黑";

// A font of point_size at the DPI of window's device context (height −MulDiv(size, LOGPIXELSY,
// 96)), bold when asked, of face (at most 31 characters).
std::unique_ptr<platform::Font> CreateUiFont(int point_size, bool bold, HWND window, const wchar_t* face);

class CommonDlg {
 public:
  // End flag bits: which of the dialog manager's commands end the dialog.
  static constexpr std::uint32_t kEndOnCancel = 1;
  static constexpr std::uint32_t kEndOnOk = 2;

  CommonDlg() = default;
  virtual ~CommonDlg() = default;
  CommonDlg(const CommonDlg&) = delete;
  CommonDlg& operator=(const CommonDlg&) = delete;

  // Stores the window and centres it on the screen (sized to ScaleDpi of the design size when
  // the design-size flag is set). Returns 1.
  virtual LRESULT OnInitDialog(HWND window);
  // The dispatcher: OnMessage first, always; then the message's own handling.
  virtual LRESULT DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  virtual LRESULT OnCommand(WPARAM wparam, LPARAM lparam);
  // A spare hook nothing calls.
  virtual LRESULT OnReserved(WPARAM wparam, LPARAM lparam);
  virtual void OnPaint();
  virtual void OnCreate();
  // Horizontal pixels per logical inch of the dialog's device context.
  virtual int GetDpi();
  // length × GetDpi() / 96, multiplied first.
  virtual int ScaleDpi(int length);
  virtual void FillSolid(HDC dc, const RECT& rect, COLORREF color);

  // Sends WM_CLOSE to the dialog's window and returns when it has been handled.
  void SendClose();

  // Runs the dialog modally from the template (the object is bound to its window); returns
  // the EndDialog result, -1 when the window could not be created.
  LRESULT DoModal(const platform::DialogTemplate& dialog, HWND owner);
  // Creates the dialog modelessly; null on failure.
  HWND CreateModeless(const platform::DialogTemplate& dialog, HWND owner);

  // The dialog procedure shared by dialogs created with DoModal or CreateModeless: forwards
  // every message to the object the window was created for.
  static LRESULT BoundDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window() const { return window_; }
  void SetDesignSize(int width, int height) {
    design_width_ = width;
    design_height_ = height;
  }
  int design_width() const { return design_width_; }
  int design_height() const { return design_height_; }
  void SetUseDesignSize(bool on) { use_design_size_ = on ? 1 : 0; }
  void SetEndFlags(std::uint32_t flags) { end_flags_ = flags; }
  std::uint32_t end_flags() const { return end_flags_; }

 protected:
  HWND window_ = nullptr;
  std::int32_t use_design_size_ = 0;
  std::int32_t design_width_ = 0;
  std::int32_t design_height_ = 0;
  std::uint32_t end_flags_ = kEndOnCancel | kEndOnOk;
};

}  // namespace ui
