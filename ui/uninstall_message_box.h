// UninstallMessageBox: the uninstall mode's question whether to remove the product, with a
// check box for removing its settings too. Drawn and repainted like SkinMessageBox (a helper
// thread every 30 ms), in the "ArialMT" face.
//
// Results: 1 when the user chose to remove (button 1), 0 for keep (button 2) or the close
// button, 1628 when the box closed any other way.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/button_ctrl_ex.h"
#include "ui/check_button_ctrl_ex.h"
#include "ui/common_dlg.h"
#include "ui/keyboard_focus.h"
#include "ui/paint_thread.h"
#include "ui/static_ctrl.h"

namespace ui {

class UninstallMessageBox : public CommonDlg {
 public:
  UninstallMessageBox();
  ~UninstallMessageBox() override;

  LRESULT OnInitDialog(HWND window) override;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;
  virtual void LayoutButtons();

  std::int32_t result() const { return result_; }
  bool remove_settings() const { return config_check_ != nullptr && config_check_->GetCheck() != 0; }
  CheckButtonCtrlEx* config_check() const { return config_check_; }
  // Every control, in drawing order.
  const std::vector<CommonCtrl*>& controls() const { return all_controls_; }

 private:
  template <typename T>
  T* Add(std::unique_ptr<T> control);

  std::int32_t result_ = 1628;
  ButtonCtrlEx* button1_ = nullptr;
  ButtonCtrlEx* button2_ = nullptr;
  StaticCtrl* message_line_ = nullptr;
  CheckButtonCtrlEx* config_check_ = nullptr;
  ButtonCtrlEx* close_button_ = nullptr;
  StaticCtrl* title_line_ = nullptr;
  std::vector<ButtonCtrlEx*> input_controls_;
  std::vector<CommonCtrl*> all_controls_;
  std::int32_t button_down_ = 0;
  std::int32_t header_height_ = 36;

  std::vector<std::unique_ptr<CommonCtrl>> owned_controls_;
  std::vector<std::unique_ptr<platform::Bitmap>> bitmaps_;
  std::unique_ptr<platform::Font> bold_font_;
  std::unique_ptr<platform::Font> font_;
  std::mutex paint_mutex_;
  std::unique_ptr<platform::Bitmap> frame_;
  KeyboardFocus keyboard_;
  PaintThread paint_thread_;
};

// Asks whether to uninstall: true when the user chose to remove; remove_settings receives the
// check box (false when the box could not be shown).
bool ShowUninstallQuestion(HWND owner, bool* remove_settings);

}  // namespace ui
