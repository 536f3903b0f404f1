// A test seam: the setup window with its look and nothing of the controller, so tests and
// screenshots can show the pages without starting an installation. It places the window,
// chooses the language, builds the pages and (when asked) starts the paint thread, as the
// controller's initialisation does; WM_CLOSE ends it.
#pragma once

#include <string>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/gui_window.h"

namespace setup {

class SetupWindowPreview : public QuillarSetupDlg {
 public:
  explicit SetupWindowPreview(std::wstring install_directory, bool paint_thread = true)
      : initial_directory_(std::move(install_directory)), paint_thread_wanted_(paint_thread) {}
  ~SetupWindowPreview() override { StopPaintThread(); }

  LRESULT OnInitDialog(HWND window) override {
    SetUseDesignSize(true);
    SetDesignSize(kDesignWidth, kDesignHeight);
    ui::CommonDlg::OnInitDialog(window);
    i18n::SelectLanguage(core::GetDisplayNameW().c_str(), 0);
    platform::SetWindowText(window, i18n::GetText(i18n::kStrWindowTitle));
    SetInstallDirectory(initial_directory_);
    CreatePages();
    if (paint_thread_wanted_) StartPaintThread();
    return 1;
  }

  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == platform::WM_CLOSE) {
      closing_.store(true);
      StopPaintThread();
      platform::EndDialog(window_, 0);
      return 1;
    }
    return SetupDlg::OnMessage(message, wparam, lparam);
  }

 private:
  std::wstring initial_directory_;
  bool paint_thread_wanted_;
};

}  // namespace setup
