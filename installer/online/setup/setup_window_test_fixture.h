// The fixture of the setup window's tests: the window (look only, no controller) shown
// off-screen, with helpers that click its controls through the GUI layer's dispatcher and read
// its pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "installer/online/setup/setup_window_preview.h"
#include "platform/gui_window.h"
#include "ui/skin_resources.h"

namespace setup::testing_support {

// Counts the timer messages the window receives; its saved options and version are open to
// the test.
class CountingPreview : public SetupWindowPreview {
 public:
  using SetupDlg::saved_options_;
  using SetupDlg::version_;
  using SetupWindowPreview::SetupWindowPreview;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == platform::WM_TIMER) ++timer_ticks;
    return SetupWindowPreview::OnMessage(message, wparam, lparam);
  }
  int timer_ticks = 0;
};

// The window of PREVIEW (a SetupWindowPreview) created off-screen in English for each test.
template <class Preview>
class SetupWindowFixture : public ::testing::Test {
 protected:
  static constexpr int W = SetupDlg::kDesignWidth;
  static constexpr int H = SetupDlg::kDesignHeight;

  void SetUp() override {
    platform::InitGui(platform::GuiMode::kHeadless);
    setenv("QUILLAR_LANGID", "0x0409", 1);
    dlg_ = std::make_unique<Preview>(L"/opt/Corvanta/Quillar", false);
    window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    dlg_->StopPaintThread();
    platform::DestroyWindow(window_);
    dlg_.reset();
    unsetenv("QUILLAR_LANGID");
  }

  // A press and release at the centre of rect, as the mouse would send them.
  void Click(const RECT& rect) {
    const LPARAM point = platform::MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, point);
    platform::SendMessage(window_, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, point);
    platform::SendMessage(window_, platform::WM_LBUTTONUP, 0, point);
  }
  void Click(const ui::CommonCtrl* control) { Click(control->GetRect().Rect()); }

  // Paints the current page and returns what the window shows.
  std::unique_ptr<platform::Bitmap> PaintedFrame() {
    dlg_->OnPaint();
    return platform::CopyWindowBuffer(window_);
  }

  int WindowHeight() const {
    RECT rect;
    platform::GetWindowRect(window_, &rect);
    return rect.bottom - rect.top;
  }

  std::unique_ptr<Preview> dlg_;
  platform::HWND window_ = nullptr;
};

using SetupWindowTest = SetupWindowFixture<CountingPreview>;

}  // namespace setup::testing_support
