// A real caption-less window with its drop shadow on the X display: dragged by an empty spot
// (xdotool pressing, moving and releasing the mouse), it moves, and the shadow follows it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui_window.h"
#include "tests/gui/screen_session.h"
#include "ui/common_dlg.h"
#include "ui/wnd_shadow.h"

namespace {

using gui_testing::RunTool;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::RECT;
using platform::UINT;
using platform::WPARAM;

// Expected value of a header pixel in the screenshots; it has the same colour channels as the
// header fill in OnPaint, with the top byte set.
constexpr std::uint32_t kHeaderPixel = 0xFF4A47B5u;
// Pixels of screen captured on each side of the window, so a screenshot point (kMargin + x,
// kMargin + y) is the window-relative point (x, y) before the drag.
constexpr int kMargin = 60;

// A plain skinned window: white with a coloured header, no controls (every spot drags it).
class PlainWindow : public ui::CommonDlg {
 public:
  PlainWindow() {
    SetUseDesignSize(true);
    SetDesignSize(420, 260);
  }
  // Returning 1 for WM_ERASEBKGND reports the background as handled, so nothing is erased over the
  // OnPaint fill; every other message returns 0.
  LRESULT OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message == platform::WM_ERASEBKGND) return 1;
    return 0;
  }
  void OnPaint() override {
    auto dc = platform::GetDC(window_);
    FillSolid(dc.get(), RECT{0, 0, 420, 260}, platform::RGB(0xFF, 0xFF, 0xFF));
    // The header band is 36 pixels tall, so the pixel checks at y offset 10 fall inside it.
    FillSolid(dc.get(), RECT{0, 0, 420, 36}, platform::RGB(0x4A, 0x47, 0xB5));
  }

  // Like the setup window's procedure: the shadow follows on every message.
  static LRESULT Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The shadow is recreated or repositioned for every message before the dialog handles it,
    // which is how it keeps up with each move of the drag.
    shadow().ShadowCreate(window, true);
    return current->DialogProc(window, message, wparam, lparam);
  }
  static ui::CWndShadow& shadow() {
    static ui::CWndShadow instance;
    return instance;
  }
  // Must be set before the dialog is created: Proc dereferences it for the very first message.
  static inline PlainWindow* current = nullptr;
};

TEST(ShadowedWindowOnScreen, DraggedByAnEmptySpotWithTheShadowFollowing) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  // The shadow support is initialised before any window exists, because Proc creates the shadow
  // from the first message on.
  ui::CWndShadow::ShadowInitialize();
  PlainWindow dialog;
  PlainWindow::current = &dialog;
  platform::DialogTemplate plain;
  plain.width_du = 100;
  plain.height_du = 100;
  plain.title = L"Quillar GUI drag";
  const HWND window = platform::CreateDialogParam(plain, nullptr, &PlainWindow::Proc, 0);
  ASSERT_NE(window, nullptr);
  // The shadow window exists here only because Proc already ran during the dialog's creation.
  const HWND shadow = PlainWindow::shadow().shadow_window();
  ASSERT_NE(shadow, nullptr);

  RECT before{};
  platform::GetWindowRect(window, &before);
  std::unique_ptr<platform::Bitmap> shot_before, shot_after;
  std::string failure;
  std::atomic<bool> done{false};
  constexpr int kDx = 120, kDy = 80;

  // The drag runs on its own thread while this thread pumps messages: the window only moves if its
  // mouse messages are handled while xdotool is moving the mouse.
  std::thread user([&] {
    auto finish = [&](const std::string& why) {
      failure = why;
      done = true;
    };
    if (!gui_testing::WaitForMappedWindow("Quillar GUI drag", 20000)) return finish("the window never appeared");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The window's rectangle, widened by kMargin on all sides and stretched by kDx and kDy to the
    // right and bottom, so one capture covers both positions; e.g. before.left 100 gives a left
    // edge of 40.
    const RECT area{before.left - kMargin, before.top - kMargin, before.right + kDx + kMargin,
                    before.bottom + kDy + kMargin};
    shot_before = gui_testing::Screenshot(area, "shadowed-window-before-drag", nullptr);
    // Offsets 210 and 150 land inside the 420 by 260 window, below the 36-pixel header, on a spot
    // with no control.
    const int x = before.left + 210;
    const int y = before.top + 150;
    std::vector<std::string> drag = {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"};
    // Eight moves of 15 and 10 pixels each; the integer division is exact, e.g. 120 * 3 / 8 = 45,
    // so the last move ends at x + 120, y + 80.
    for (int step = 1; step <= 8; ++step) {
      drag.insert(drag.end(), {"sleep", "0.05", "mousemove", std::to_string(x + kDx * step / 8),
                               std::to_string(y + kDy * step / 8)});
    }
    drag.insert(drag.end(), {"sleep", "0.1", "mouseup", "1"});
    if (!RunTool(drag).ok) return finish("xdotool could not drag");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shot_after = gui_testing::Screenshot(area, "shadowed-window-after-drag", nullptr);
    finish("");
  });
  // The main thread keeps dispatching messages until the user thread reports done, for at most 60
  // s.
  platform::PumpMessagesUntil([&] { return done.load(); }, 60000);
  user.join();
  // An empty failure means the window appeared, the drag ran and both screenshots were taken.
  ASSERT_EQ(failure, "");

  RECT after{}, shadow_rect{};
  platform::GetWindowRect(window, &after);
  platform::GetWindowRect(shadow, &shadow_rect);
  EXPECT_EQ(after.left - before.left, kDx);
  EXPECT_EQ(after.top - before.top, kDy);
  // The shadow window is expected to extend 30 pixels beyond the moved window on every side.
  EXPECT_EQ(shadow_rect, (RECT{after.left - 30, after.top - 30, after.right + 30, after.bottom + 30}));
  EXPECT_TRUE(platform::IsWindowVisible(shadow));

  // On the screen: the header is where the window went.
  ASSERT_NE(shot_before, nullptr);
  ASSERT_NE(shot_after, nullptr);
  EXPECT_EQ(shot_before->Pixel(kMargin + 200, kMargin + 10), kHeaderPixel);
  EXPECT_EQ(shot_after->Pixel(kMargin + kDx + 200, kMargin + kDy + 10), kHeaderPixel);
  if (platform::ScreenComposited()) {
    // The shadow darkens what lies just outside the window, and less so further out.
    const std::uint32_t near_edge = shot_after->Pixel(kMargin + kDx - 3, kMargin + kDy + 130);
    const std::uint32_t far_out = shot_after->Pixel(kMargin + kDx - 40, kMargin + kDy + 130);
    EXPECT_LT(near_edge & 0xFF, far_out & 0xFF) << "no shadow beside the window";
  }
  platform::DestroyWindow(window);
  // Destroying the dialog also removes its shadow window.
  EXPECT_FALSE(platform::IsWindow(shadow));
}

}  // namespace
