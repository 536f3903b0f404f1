/*
 * Tests that a CWndShadow follows its dialog: it is shown, moved, resized, hidden and destroyed
 * along with the parent window, and its layered bitmap matches its own size. The fixture builds a
 * dialog whose static procedure calls ShadowCreate on every message before the dialog handles it,
 * so a repeated create must change nothing. Both dialog classes reach their instance through a
 * static current pointer, which has to be set before the window is created and cleared afterwards.
 * The last test ends a modal dialog from inside a nested box and checks that the dialog and its
 * shadow are hidden and get no more timers or paints.
 */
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
  // Runs for every message, including those sent during creation, so the shadow exists by the time
  // CreateDialogParam returns and SetUp can read shadow_window().
  static LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    current->shadow.ShadowCreate(window, true);
    return current->DialogProc(window, message, wparam, lparam);
  }
  static inline ShadowedDialog* current = nullptr;
  CWndShadow shadow;
};

class WndShadowTest : public testing::Test {
 protected:
  // ShadowInitialize comes first and current is set before the dialog is created, because Proc
  // dereferences current from the first message onward.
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
    // With the parent at left 100, the shadow's left must be 70; the margin is 30 on all four
    // sides.
    EXPECT_EQ(shadow, (RECT{parent.left - 30, parent.top - 30, parent.right + 30, parent.bottom + 30}));
    // The layered picture must have the same pixel size as the shadow window, so a stale bitmap
    // left over from a resize would fail here.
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
  // Bitmap coordinates start at the shadow's corner, so the point 100,100 lies inside the parent,
  // which begins at 30,30.
  EXPECT_EQ(picture->Pixel(100, 100), 0u);        // under the window
  // Column 29 is the first column left of the parent's edge; the top byte of that pixel must be
  // 29.
  EXPECT_EQ(picture->Pixel(29, 100) >> 24, 29u);  // the halo next to it
}

TEST_F(WndShadowTest, MovesWithTheParent) {
  // Repaint is false, so the shadow has to follow the move itself, without any painting.
  platform::MoveWindow(parent_, 40, 70, 300, 195, false);
  ExpectShadowAroundParent();
  // SWP_NOSIZE keeps the size, so only the position changes.
  platform::SetWindowPos(parent_, 500, 20, 0, 0, platform::SWP_NOSIZE);
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, GrowingUpdatesAtTheNextPaintAndShrinkingAtOnce) {
  RECT before;
  platform::GetWindowRect(shadow_, &before);
  // The shadow moves at once but keeps its old size until the parent paints.
  platform::MoveWindow(parent_, 100, 100, 400, 300, false);  // larger: the parent paints first
  RECT waiting;
  platform::GetWindowRect(shadow_, &waiting);
  EXPECT_EQ(waiting.right - waiting.left, before.right - before.left);
  // The shadow's left is 100 − 30 = 70.
  EXPECT_EQ(waiting.left, 70);  // but it moved along at once
  // Invalidating and then updating forces the paint that applies the larger size.
  platform::InvalidateRect(parent_, nullptr, false);
  platform::UpdateWindow(parent_);
  ExpectShadowAroundParent();

  platform::MoveWindow(parent_, 100, 100, 200, 100, false);  // smaller: at once
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, MinimisingHidesItAndRestoringShowsIt) {
  platform::ShowWindow(parent_, platform::SW_MINIMIZE);
  EXPECT_FALSE(platform::IsWindowVisible(shadow_));
  // Minimising clears kVisible in the status bits as well as hiding the window.
  EXPECT_EQ(dialog_.shadow.status() & CWndShadow::kVisible, 0);
  platform::ShowWindow(parent_, platform::SW_RESTORE);
  EXPECT_TRUE(platform::IsWindowVisible(shadow_));
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, HiddenAndShownWithTheParent) {
  platform::ShowWindow(parent_, platform::SW_HIDE);
  EXPECT_FALSE(platform::IsWindowVisible(shadow_));
  // A hidden parent clears both kVisible and kParentVisible.
  EXPECT_EQ(dialog_.shadow.status() & (CWndShadow::kVisible | CWndShadow::kParentVisible), 0);
  platform::ShowWindow(parent_, platform::SW_SHOW);
  EXPECT_TRUE(platform::IsWindowVisible(shadow_));
  ExpectShadowAroundParent();
}

TEST_F(WndShadowTest, GoesWithTheParentAndASecondCreateDoesNothing) {
  const std::uint8_t status = dialog_.shadow.status();
  // The shadow already exists, so this create must leave the window and the status bits as they
  // were.
  dialog_.shadow.ShadowCreate(parent_, true);
  EXPECT_EQ(dialog_.shadow.shadow_window(), shadow_);
  EXPECT_EQ(dialog_.shadow.status(), status);
  platform::DestroyWindow(parent_);
  // Destroying the parent must take the shadow window with it.
  EXPECT_FALSE(platform::IsWindow(shadow_));
}

TEST(WndShadowLifecycle, NoShadowForAParentThatIsNotVisibleYet) {
  CWndShadow::ShadowInitialize();
  CWndShadow shadow;
  platform::DialogTemplate dialog;
  dialog.width_du = 100;
  dialog.height_du = 100;
  dialog.visible = false;
  // The lambda procedure never calls into the shadow, so showing the parent later has to reach the
  // shadow by some other route.
  HWND parent = platform::CreateDialogParam(
      dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
  shadow.ShadowCreate(parent, true);
  EXPECT_FALSE(platform::IsWindowVisible(shadow.shadow_window()));
  platform::ShowWindow(parent, platform::SW_SHOW);
  EXPECT_TRUE(platform::IsWindowVisible(shadow.shadow_window()));
  platform::DestroyWindow(parent);
}

// A modal, shadowed dialog (like the setup window) that opens a box; the box ends the dialog
// (as the setup's install thread closes the window while a question is open) and stays open.
class EndedUnderABoxDlg : public CommonDlg {
 public:
  // The command id, posted from OnInitDialog, that opens the box.
  static constexpr int kOpenBox = 4321;
  static LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    current->shadow.ShadowCreate(window, true);
    return current->DialogProc(window, message, wparam, lparam);
  }
  static LRESULT BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM) {
    EndedUnderABoxDlg& dlg = *current;
    // The outer dialog is ended while the box is still open, then invalidated so that a paint
    // would be counted if one arrived. Timer 9 keeps the box open for 200 ms.
    if (message == platform::WM_INITDIALOG) {
      dlg.ended = true;
      platform::EndDialog(dlg.window(), 5);
      platform::InvalidateRect(dlg.window(), nullptr, true);
      platform::SetTimer(box, 9, 200);
    } else if (message == platform::WM_TIMER && wparam == 9) {
      // The visibility of both the dialog and its shadow is sampled while the box is still up;
      // closing the box then lets the nested loop return.
      dlg.visible_under_box = platform::IsWindowVisible(dlg.window());
      dlg.shadow_visible_under_box = platform::IsWindowVisible(dlg.shadow.shadow_window());
      platform::EndDialog(box, 0);
    }
    return 0;
  }

  LRESULT OnInitDialog(HWND window) override {
    CommonDlg::OnInitDialog(window);
    // A 10 ms timer that keeps firing gives timers_after_end something to count if the ended
    // dialog still received timers.
    platform::SetTimer(window, 1, 10);
    // The command is posted rather than handled here, so the box opens from the message loop after
    // initialisation has returned.
    platform::PostMessage(window, platform::WM_COMMAND, kOpenBox, 0);
    return 1;
  }
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM) override {
    if (message == platform::WM_TIMER && ended) ++timers_after_end;
    if (message == platform::WM_PAINT && ended) ++paints_after_end;
    // WM_SHOWWINDOW with wparam 0 is the hide notice.
    if (message == platform::WM_SHOWWINDOW && wparam == 0 && ended) told_hidden = true;
    return 0;
  }
  LRESULT OnCommand(WPARAM wparam, LPARAM) override {
    if (platform::LOWORD(wparam) != kOpenBox) return 0;
    platform::DialogTemplate box;
    box.width_du = 100;
    box.height_du = 50;
    platform::DialogBoxParam(box, window(), &BoxProc, 0);
    return 1;
  }

  static inline EndedUnderABoxDlg* current = nullptr;
  CWndShadow shadow;
  bool ended = false;
  int timers_after_end = 0;
  int paints_after_end = 0;
  bool told_hidden = false;
  bool visible_under_box = true;
  bool shadow_visible_under_box = true;
};

TEST(WndShadowLifecycle, ADialogEndedUnderAnOpenBoxIsHiddenWithItsShadowAndGetsNoTimersOrPaints) {
  CWndShadow::ShadowInitialize();
  EndedUnderABoxDlg dlg;
  EndedUnderABoxDlg::current = &dlg;
  platform::DialogTemplate dialog;
  dialog.width_du = 200;
  dialog.height_du = 120;
  // Returns 5, the value the box passed to EndDialog for the outer dialog.
  EXPECT_EQ(platform::DialogBoxParam(dialog, nullptr, &EndedUnderABoxDlg::Proc, 0), 5);
  EndedUnderABoxDlg::current = nullptr;
  EXPECT_TRUE(dlg.told_hidden);
  EXPECT_FALSE(dlg.visible_under_box);
  EXPECT_FALSE(dlg.shadow_visible_under_box);
  EXPECT_EQ(dlg.timers_after_end, 0);  // 200 ms of a 10 ms timer under the box
  EXPECT_EQ(dlg.paints_after_end, 0);
}

}  // namespace
}  // namespace ui
