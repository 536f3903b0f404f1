// The install-path box's keyboard focus without a display: it takes the focus only while it is
// shown and enabled, and loses it when it is hidden or disabled (the panel closed), so a window's
// Tab order never leaves the keys in a box nobody sees.
#include "platform/native_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/gui_window.h"

namespace platform {
namespace {

class NativeEditFocusTest : public testing::Test {
 protected:
  void SetUp() override {
    InitGui(GuiMode::kHeadless);
    DialogTemplate dialog;
    dialog.width_du = 200;
    dialog.height_du = 100;
    window_ = CreateDialogParam(dialog, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, 0);
    ASSERT_NE(window_, nullptr);
    edit_ = CreateNativeEdit(window_, RECT{10, 10, 200, 30}, nullptr);
    ASSERT_NE(edit_, nullptr);
  }
  void TearDown() override {
    edit_.reset();
    DestroyWindow(window_);
  }

  HWND window_ = nullptr;
  std::unique_ptr<NativeEdit> edit_;
};

TEST_F(NativeEditFocusTest, TheFocusStaysOnlyWithAShownEnabledBox) {
  struct Case {
    const char* what;
    bool visible, enabled;
    std::function<void(NativeEdit&)> then;  // after Focus()
    bool focused;
  };
  const Case cases[] = {
      {"a hidden box takes no focus", false, true, nullptr, false},
      {"a disabled box takes no focus", true, false, nullptr, false},
      {"a shown, enabled box takes it", true, true, nullptr, true},
      {"Unfocus gives it back", true, true, [](NativeEdit& e) { e.Unfocus(); }, false},
      {"hiding the box takes it away", true, true, [](NativeEdit& e) { e.SetVisible(false); }, false},
      {"disabling the box takes it away", true, true, [](NativeEdit& e) { e.SetEnabled(false); }, false},
      {"a new text keeps it", true, true, [](NativeEdit& e) { e.SetText(L"/srv/Quillar"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_->Unfocus();
    edit_->SetVisible(c.visible);
    edit_->SetEnabled(c.enabled);
    edit_->Focus();
    if (c.then) c.then(*edit_);
    EXPECT_EQ(edit_->HasFocus(), c.focused);
  }
}

}  // namespace
}  // namespace platform
