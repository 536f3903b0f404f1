// Windows that show a design-unit frame scaled: the back buffer's size, the pointer's and the
// client coordinates' conversion, and the picture the window shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"

namespace platform {
namespace {

std::vector<std::pair<UINT, LPARAM>> g_mouse;

LRESULT MouseRecordingProc(HWND, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE) g_mouse.emplace_back(message, lparam);
  return 0;
}

class WindowFrameDpiTest : public testing::Test {
 protected:
  void SetUp() override {
    InitGui(GuiMode::kHeadless);
    g_mouse.clear();
    DialogTemplate dialog;
    dialog.visible = false;
    window_ = CreateDialogParam(dialog, nullptr, &MouseRecordingProc, 0);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

TEST(WindowFrameDpi, LengthsRoundUpAndCoordinatesRoundDown) {
  struct Case {
    int pixels;
    int dpi;
    int length;
    int coordinate;
  };
  const Case cases[] = {
      {480, 96, 480, 480},  {337, 144, 225, 224}, {720, 144, 480, 480}, {281, 120, 225, 224}, {607, 144, 405, 404},
      {450, 192, 225, 225}, {0, 144, 0, 0},       {-1, 144, -1, -1},    {-3, 144, -3, -2},    {-2, 192, -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixels << " px at " << c.dpi << " DPI");
    if (c.pixels >= 0) EXPECT_EQ(FrameLength(c.pixels, c.dpi), c.length);
    EXPECT_EQ(FrameCoordinate(c.pixels, c.dpi), c.coordinate);
  }
}

TEST_F(WindowFrameDpiTest, TheBackBufferKeepsTheDesignSizeAsTheWindowIsSized) {
  ASSERT_TRUE(MoveWindow(window_, 100, 50, 933, 607, false));
  EXPECT_EQ(CopyWindowBuffer(window_)->width(), 933);
  ASSERT_TRUE(SetWindowFrameDpi(window_, 144));
  EXPECT_EQ(GetWindowFrameDpi(window_), 144);
  auto frame = CopyWindowBuffer(window_);
  EXPECT_EQ(frame->width(), 622);
  EXPECT_EQ(frame->height(), 405);
  // The window grows (a panel opens): the frame grows in design units.
  ASSERT_TRUE(MoveWindow(window_, 100, 50, 933, 870, false));
  frame = CopyWindowBuffer(window_);
  EXPECT_EQ(frame->width(), 622);
  EXPECT_EQ(frame->height(), 580);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window_, &rect));
  EXPECT_EQ(rect.bottom - rect.top, 870);  // the window itself stays in screen pixels

  EXPECT_FALSE(SetWindowFrameDpi(window_, 0));
  EXPECT_FALSE(SetWindowFrameDpi(nullptr, 144));
  EXPECT_EQ(GetWindowFrameDpi(nullptr), 96);
}

TEST_F(WindowFrameDpiTest, PointerAndClientCoordinatesAreDesignUnits) {
  ASSERT_TRUE(MoveWindow(window_, 100, 50, 720, 337, false));
  ASSERT_TRUE(SetWindowFrameDpi(window_, 144));
  auto native = LookupWindow(window_);
  native->NativeMouse(WM_LBUTTONDOWN, 630, 301, true);
  native->NativeMouse(WM_MOUSEMOVE, -3, 719, true);  // captured, left of the window
  ASSERT_EQ(g_mouse.size(), 2u);
  EXPECT_EQ(GET_X_LPARAM(g_mouse[0].second), 420);
  EXPECT_EQ(GET_Y_LPARAM(g_mouse[0].second), 200);
  EXPECT_EQ(GET_X_LPARAM(g_mouse[1].second), -2);
  EXPECT_EQ(GET_Y_LPARAM(g_mouse[1].second), 479);

  // A point of the frame and the screen point the window shows it at.
  POINT point{420, 200};
  ASSERT_TRUE(ClientToScreen(window_, &point));
  EXPECT_EQ(point.x, 100 + 630);
  EXPECT_EQ(point.y, 50 + 300);
  ASSERT_TRUE(ScreenToClient(window_, &point));
  EXPECT_EQ(point.x, 420);
  EXPECT_EQ(point.y, 200);
}

TEST_F(WindowFrameDpiTest, TheWindowShowsItsFrameOverItsWholeArea) {
  ASSERT_TRUE(MoveWindow(window_, 0, 0, 150, 75, false));
  ASSERT_TRUE(SetWindowFrameDpi(window_, 144));
  {
    auto dc = GetDC(window_);
    dc->FillSolidRect(RECT{0, 0, 100, 50}, RGB(0x20, 0x40, 0x60));
    dc->FillSolidRect(RECT{50, 0, 100, 50}, RGB(0xFF, 0xFF, 0xFF));
  }
  auto picture = CopyWindowPicture(window_);
  ASSERT_EQ(picture->width(), 150);
  ASSERT_EQ(picture->height(), 75);
  for (int y = 0; y < 75; y += 74) {
    EXPECT_EQ(picture->Pixel(0, y), 0xFF204060u);
    EXPECT_EQ(picture->Pixel(70, y), 0xFF204060u);
    EXPECT_EQ(picture->Pixel(80, y), 0xFFFFFFFFu);
    EXPECT_EQ(picture->Pixel(149, y), 0xFFFFFFFFu);  // the right edge is the frame's, not black
  }
}

// On a scaled window, fills and text drawn into a frame and copied to the window are drawn again
// at the window's resolution: a fill's edge is one colour or the other, never a blend, and
// text has more solid ink than the frame scaled as a picture would show.
TEST_F(WindowFrameDpiTest, FillsAndTextOfAScaledWindowAreSharp) {
  ASSERT_TRUE(MoveWindow(window_, 0, 0, 300, 150, false));
  ASSERT_TRUE(SetWindowFrameDpi(window_, 144));
  setenv("QUILLAR_DPI", "144", 1);
  Bitmap frame(200, 100);
  {
    auto memory = DrawContext::ForBitmap(frame);
    memory->FillSolidRect(RECT{0, 0, 200, 100}, RGB(0xFF, 0xFF, 0xFF));
    memory->FillSolidRect(RECT{10, 10, 31, 31}, RGB(0xC0, 0x20, 0x20));
    Font font(LogFont{-14, 0, false, false, L"DejaVu Sans"});
    memory->SelectFont(&font);
    memory->SetBkMode(TRANSPARENT);
    memory->SetTextColor(RGB(0, 0, 0));
    RECT line{40, 40, 200, 60};
    memory->DrawText(L"Install Quillar now", &line, DT_SINGLELINE | DT_VCENTER);
    memory->SelectFont(nullptr);
  }
  unsetenv("QUILLAR_DPI");
  GetDC(window_)->BitBlt(0, 0, 200, 100, &frame, 0, 0);
  auto picture = CopyWindowPicture(window_);
  // The same frame scaled as a picture (a copy keeps only the frame's pixels).
  auto resampled = RenderFramePicture(*CopyWindowBuffer(window_), SIZE{300, 150}, 144);
  ASSERT_EQ(picture->width(), 300);

  // The red square spans design 10..31, window 15..47 (rounded to the nearest pixel).
  EXPECT_EQ(picture->Pixel(14, 30), 0xFFFFFFFFu);
  EXPECT_EQ(picture->Pixel(15, 30), 0xFFC02020u);
  EXPECT_EQ(picture->Pixel(46, 30), 0xFFC02020u);
  EXPECT_EQ(picture->Pixel(47, 30), 0xFFFFFFFFu);
  EXPECT_NE(resampled->Pixel(46, 30), 0xFFC02020u);  // the picture path blends the edge

  auto solid_ink = [](const Bitmap& bitmap) {
    int count = 0;
    for (int y = 55; y < 95; ++y) {
      for (int x = 55; x < 300; ++x) count += ((bitmap.Pixel(x, y) >> 8) & 0xFF) < 0x30 ? 1 : 0;
    }
    return count;
  };
  EXPECT_GT(solid_ink(*picture), solid_ink(*resampled) * 5 / 4);
}

}  // namespace
}  // namespace platform
