#include "ui/wnd_shadow.h"

#include <gtest/gtest.h>

#include "platform/gui_window.h"
#include "ui/common_dlg.h"

namespace ui {
namespace {

using platform::HWND;

// A parent shaped like the setup window: its static procedure keeps the shadow in step on
// every message before the dialog sees it.
class ShadowedDialog : public CommonDlg {
 public:
  static LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    current->shadow.ShadowCreate(window, true);
    return current->DialogProc(window, message, wparam, lparam);
  }
  static inline ShadowedDialog* current = nullptr;
  CWndShadow shadow;
};

class WndShadowTest : public testing::Test {
 protected:
  void SetUp() override {
    CWndShadow::ShadowInitialize();
    ShadowedDialog::current = &dialog_;
    platform::DialogTemplate dialog;
    dialog.width_du = 200;
    dialog.height_du = 120;
    parent_ = platform::CreateDialogParam(dialog, nullptr, &ShadowedDialog::Proc, 0);
    ASSERT_NE(parent_, nullptr);
    shadow_ = dialog_.shadow.shadow_window();
    ASSERT_NE(shadow_, nullptr);
  }
  void TearDown() override {
    platform::DestroyWindow(parent_);
    ShadowedDialog::current = nullptr;
  }

  // The shadow's rectangle is the parent's grown by 30 on every side.
  void ExpectShadowAroundParent() {
    RECT parent, shadow;
    platform::GetWindowRect(parent_, &parent);
    platform::GetWindowRect(shadow_, &shadow);
    EXPECT_EQ(shadow, (RECT{parent.left - 30, parent.top - 30, parent.right + 30, parent.bottom + 30}));
    auto picture = platform::CopyLayeredBitmap(shadow_);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), shadow.right - shadow.left);
    EXPECT_EQ(picture->height(), shadow.bottom - shadow.top);
  }

  ShadowedDialog dialog_;
  HWND parent_ = nullptr;
  HWND shadow_ = nullptr;
};

TEST_F(WndShadowTest, ShownAroundTheVisibleParent) {
  EXPECT_TRUE(platform::IsWindowVisible(shadow_));
  EXPECT_EQ(dialog_.shadow.status() & (CWndShadow::kEnabled | CWndShadow::kVisible | CWndShadow::kParentVisible),
            CWndShadow::kEnabled | CWndShadow::kVisible | CWndShadow::kParentVisible);
  ExpectShadowAroundParent();
  auto picture = platform::CopyLayeredBitmap(shadow_);
  EXPECT_EQ(picture->Pixel(100, 100), 0u);        // under the window
  EXPECT_EQ(picture->Pixel(29, 100) >> 24, 29u);  // the halo next to it
}

TEST_F(WndShadowTest, MovesWithTheParent) {
  platform::MoveWindow(parent_, 40, 70, 300, 195, false);
  ExpectShadowAroundParent();
  platform::SetWindowPos(parent_, 500, 20, 0, 0, platform::SWP_NOSIZE);
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, GrowingUpdatesAtTheNextPaintAndShrinkingAtOnce) {
  RECT before;
  platform::GetWindowRect(shadow_, &before);
  platform::MoveWindow(parent_, 100, 100, 400, 300, false);  // larger: the parent paints first
  RECT waiting;
  platform::GetWindowRect(shadow_, &waiting);
  EXPECT_EQ(waiting.right - waiting.left, before.right - before.left);
  EXPECT_EQ(waiting.left, 70);  // but it moved along at once
  platform::InvalidateRect(parent_, nullptr, false);
  platform::UpdateWindow(parent_);
  ExpectShadowAroundParent();

  platform::MoveWindow(parent_, 100, 100, 200, 100, false);  // smaller: at once
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, MinimisingHidesItAndRestoringShowsIt) {
  platform::ShowWindow(parent_, platform::SW_MINIMIZE);
  EXPECT_FALSE(platform::IsWindowVisible(shadow_));
  EXPECT_EQ(dialog_.shadow.status() & CWndShadow::kVisible, 0);
  platform::ShowWindow(parent_, platform::SW_RESTORE);
  EXPECT_TRUE(platform::IsWindowVisible(shadow_));
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, HiddenAndShownWithTheParent) {
  platform::ShowWindow(parent_, platform::SW_HIDE);
  EXPECT_FALSE(platform::IsWindowVisible(shadow_));
  EXPECT_EQ(dialog_.shadow.status() & (CWndShadow::kVisible | CWndShadow::kParentVisible), 0);
  platform::ShowWindow(parent_, platform::SW_SHOW);
  EXPECT_TRUE(platform::IsWindowVisible(shadow_));
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, GoesWithTheParentAndASecondCreateDoesNothing) {
  const std::uint8_t status = dialog_.shadow.status();
  dialog_.shadow.ShadowCreate(parent_, true);
  EXPECT_EQ(dialog_.shadow.shadow_window(), shadow_);
  EXPECT_EQ(dialog_.shadow.status(), status);
  platform::DestroyWindow(parent_);
  EXPECT_FALSE(platform::IsWindow(shadow_));
}

TEST(WndShadowLifecycle, NoShadowForAParentThatIsNotVisibleYet) {
  CWndShadow::ShadowInitialize();
  CWndShadow shadow;
  platform::DialogTemplate dialog;
  dialog.width_du = 100;
  dialog.height_du = 100;
  dialog.visible = false;
  HWND parent = platform::CreateDialogParam(
      dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
  shadow.ShadowCreate(parent, true);
  EXPECT_FALSE(platform::IsWindowVisible(shadow.shadow_window()));
  platform::ShowWindow(parent, platform::SW_SHOW);
  EXPECT_TRUE(platform::IsWindowVisible(shadow.shadow_window()));
  platform::DestroyWindow(parent);
}

}  // namespace
}  // namespace ui
