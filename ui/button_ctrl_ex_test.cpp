/*
 * Tests the button family through mouse messages, drawing into bitmaps, and hit-test and rectangle
 * arithmetic. The fixture routes messages to one button through RouteMouseMessage and records what
 * the owner receives in a CommandRecorder, so each test checks the states reached and the
 * WM_COMMANDs sent. The drawing tests paint into an in-memory bitmap and read single pixels back
 * at the border, at the face and just outside.
 */
#include "ui/button_ctrl_ex.h"

#include <gtest/gtest.h>

#include "ui/button_color_ctrl_ex.h"
#include "ui/check_button_ctrl.h"
#include "ui/mouse_routing.h"
#include "ui/ui_test_support.h"

namespace ui {
namespace {

using testing_support::CommandRecorder;

class ButtonTest : public testing::Test {
 protected:
  // The button spans 100,50 to 200,80, so the points 150,60 and 160,70 used below fall inside it,
  // and 250,60 and 10,10 fall outside.
  ButtonTest() : button_(owner_.window(), 100, 50, 200, 80) {
    button_.SetId(1620);
    controls_ = {&button_};
  }

  // Sets MK_LBUTTON in wParam when left_down, so moves can be sent with the button held, and packs
  // the point into lParam.
  LRESULT Mouse(UINT message, int x, int y, bool left_down) {
    return RouteMouseMessage(controls_, button_down_, message, left_down ? platform::MK_LBUTTON : 0,
                             platform::MAKELPARAM(x, y));
  }

  CommandRecorder owner_;
  ButtonCtrlEx button_;
  std::vector<ButtonCtrlEx*> controls_;
  // Shared by every Mouse call of a test and handed to the router with each message.
  std::int32_t button_down_ = 0;
};

TEST_F(ButtonTest, ClickSendsTheCommandOnceAndLeavesTheButtonHovered) {
  Mouse(platform::WM_MOUSEMOVE, 150, 60, false);
  EXPECT_EQ(button_.state(), CommonCtrl::kHover);
  // Returns 1 because the point is on the control.
  EXPECT_EQ(Mouse(platform::WM_LBUTTONDOWN, 150, 60, true), 1);
  EXPECT_EQ(button_.state(), CommonCtrl::kPressed);
  EXPECT_EQ(Mouse(platform::WM_LBUTTONUP, 150, 60, false), 1);
  EXPECT_EQ(button_.state(), CommonCtrl::kHover);
  ASSERT_EQ(owner_.commands().size(), 1u);
  // With no command code set, the id goes in wParam and lParam is 0.
  EXPECT_EQ(owner_.commands()[0], (std::pair<WPARAM, LPARAM>{1620, 0}));
}

TEST_F(ButtonTest, DragOffAndReleaseOutsideSendsNothing) {
  Mouse(platform::WM_LBUTTONDOWN, 150, 60, true);
  // Leaving while held forgets the press, so the later release off the button returns 0 and sends
  // nothing.
  Mouse(platform::WM_MOUSEMOVE, 250, 60, true);
  EXPECT_EQ(button_.state(), CommonCtrl::kNormal);
  EXPECT_FALSE(button_.pressed());
  EXPECT_EQ(Mouse(platform::WM_LBUTTONUP, 250, 60, false), 0);
  EXPECT_EQ(button_.state(), CommonCtrl::kNormal);
  EXPECT_TRUE(owner_.commands().empty());
}

TEST_F(ButtonTest, DraggingBackBeforeTheReleaseShowsItPressedAgain) {
  Mouse(platform::WM_LBUTTONDOWN, 150, 60, true);
  Mouse(platform::WM_MOUSEMOVE, 250, 60, true);
  // Moving back on while the left button is still held expects pressed again, and the release then
  // sends exactly one command.
  Mouse(platform::WM_MOUSEMOVE, 160, 70, true);
  EXPECT_EQ(button_.state(), CommonCtrl::kPressed);
  EXPECT_TRUE(button_.pressed());
  Mouse(platform::WM_LBUTTONUP, 160, 70, false);
  EXPECT_EQ(owner_.commands().size(), 1u);
}

TEST_F(ButtonTest, PressOutsideTheButtonIsNotTaken) {
  EXPECT_EQ(Mouse(platform::WM_LBUTTONDOWN, 10, 10, true), 0);
  EXPECT_EQ(Mouse(platform::WM_LBUTTONUP, 150, 60, false), 0);  // no press began on it
  EXPECT_TRUE(owner_.commands().empty());
}

TEST_F(ButtonTest, CommandCodeDecidesTheCommandParameters) {
  struct Case {
    int code;
    std::pair<WPARAM, LPARAM> expected;
  };
  // Code 0 counts as a command code, since only negatives fall back to the id, so it gives (0,
  // 1620) rather than (1620, 0).
  for (const Case& c : {Case{-1, {1620, 0}}, Case{7, {7, 1620}}, Case{0, {0, 1620}}}) {
    CommandRecorder owner;
    ButtonCtrlEx button(owner.window(), 0, 0, 10, 10);
    button.SetId(1620);
    button.SetCommandCode(c.code);
    button.OnLButtonDown(5, 5);
    button.OnLButtonUp(5, 5);
    ASSERT_EQ(owner.commands().size(), 1u) << c.code;
    EXPECT_EQ(owner.commands()[0], c.expected) << c.code;
  }
}

TEST_F(ButtonTest, HiddenOrDisabledButtonsIgnoreTheMouse) {
  // While hidden, the press is refused with 0, and the release has no press to finish.
  button_.SetVisible(false);
  EXPECT_EQ(Mouse(platform::WM_LBUTTONDOWN, 150, 60, true), 0);
  Mouse(platform::WM_LBUTTONUP, 150, 60, false);
  button_.SetVisible(true);
  button_.SetEnabled(false);
  EXPECT_EQ(button_.state(), CommonCtrl::kDisabled);
  EXPECT_EQ(Mouse(platform::WM_LBUTTONDOWN, 150, 60, true), 0);
  Mouse(platform::WM_LBUTTONUP, 150, 60, false);
  EXPECT_TRUE(owner_.commands().empty());
  // Enabled again, it keeps the disabled look until the mouse moves.
  button_.SetEnabled(true);
  EXPECT_EQ(button_.state(), CommonCtrl::kDisabled);
  // Point 10,10 is off the button, so this move sets normal and clears the disabled look.
  Mouse(platform::WM_MOUSEMOVE, 10, 10, false);
  EXPECT_EQ(button_.state(), CommonCtrl::kNormal);
}

TEST(CommonCtrlHitTest, EdgesBelongToTheControl) {
  ButtonCtrlEx button(nullptr, 100, 50, 200, 80);
  struct Case {
    int x, y;
    bool inside;
  };
  // Both corners and all four edges hit, while one pixel beyond any edge misses, so the test is
  // inclusive on every side.
  const Case cases[] = {{100, 60, true}, {200, 60, true}, {150, 50, true},  {150, 80, true},  {100, 50, true},
                        {200, 80, true}, {99, 60, false}, {201, 60, false}, {150, 49, false}, {150, 81, false}};
  for (const Case& c : cases) EXPECT_EQ(button.HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(CommonRectTest, InflateAndDeflateStopAtZero) {
  struct Case {
    RECT start;
    int n;
    bool inflate;
    RECT expected;
  };
  // Second case: inflating 3,2 by 5 would give -2,-3, which is clamped to 0,0 while right and
  // bottom grow to 55,45. Fourth case: deflating by -15 grows the rectangle; left 10-15 is clamped
  // to 0, top becomes 20-15 = 5, and right and bottom become 125 and 85.
  const Case cases[] = {
      {{10, 20, 110, 70}, 5, true, {5, 15, 115, 75}},
      {{3, 2, 50, 40}, 5, true, {0, 0, 55, 45}},
      {{10, 20, 110, 70}, 5, false, {15, 25, 105, 65}},
      {{10, 20, 110, 70}, -15, false, {0, 5, 125, 85}},
  };
  for (const Case& c : cases) {
    CommonRect rect(c.start.left, c.start.top, c.start.right, c.start.bottom);
    c.inflate ? rect.Inflate(c.n) : rect.Deflate(c.n);
    EXPECT_EQ(rect.Rect(), c.expected);
    // ZeroRect keeps the size but moves the rectangle to the origin.
    EXPECT_EQ(rect.ZeroRect(), (RECT{0, 0, c.expected.right - c.expected.left, c.expected.bottom - c.expected.top}));
    EXPECT_EQ(rect.Width(), c.expected.right - c.expected.left);
  }
}

TEST(ButtonColorCtrlExDraw, BorderAndFaceFollowTheStateAndZeroSkipsAFill) {
  const COLORREF background = platform::RGB(0x10, 0x20, 0x30);
  platform::Bitmap frame(100, 60);
  auto dc = platform::DrawContext::ForBitmap(frame);
  ButtonColorCtrlEx button(nullptr, 10, 10, 90, 50);
  // With width 2 the face covers 12,12 to 88,48, so pixel 10,10 is border only and pixel 50,30 is
  // face.
  button.SetBorderWidth(2);
  button.SetBorderColors(platform::RGB(1, 1, 1), platform::RGB(2, 2, 2), 0, platform::RGB(4, 4, 4));
  button.SetFillColors(platform::RGB(11, 11, 11), platform::RGB(12, 12, 12), platform::RGB(13, 13, 13), 0);

  struct Case {
    int state_events;  // 0: normal, 1: hover, 2: pressed, 3: disabled
    std::uint32_t edge;
    std::uint32_t face;
  };
  // Pressed has border colour 0, so its edge keeps the background. Disabled has fill 0, so its
  // face shows the border colour that flooded the whole rectangle.
  const Case cases[] = {
      {0, platform::ColorToPixel(platform::RGB(1, 1, 1)), platform::ColorToPixel(platform::RGB(11, 11, 11))},
      {1, platform::ColorToPixel(platform::RGB(2, 2, 2)), platform::ColorToPixel(platform::RGB(12, 12, 12))},
      {2, platform::ColorToPixel(background), platform::ColorToPixel(platform::RGB(13, 13, 13))},
      {3, platform::ColorToPixel(platform::RGB(4, 4, 4)), platform::ColorToPixel(platform::RGB(4, 4, 4))},
  };
  for (const Case& c : cases) {
    dc->FillSolidRect(RECT{0, 0, 100, 60}, background);
    // Each case starts from normal: enabling and then moving to 0,0, off the button, clears a
    // disabled state and any press.
    button.SetEnabled(true);
    button.OnMouseMove(0, 0);
    if (c.state_events == 1) button.OnMouseMove(50, 30);
    if (c.state_events == 2) button.OnLButtonDown(50, 30);
    if (c.state_events == 3) button.SetEnabled(false);
    ASSERT_EQ(button.state(), c.state_events);
    EXPECT_EQ(button.Draw(dc.get()), 1);
    EXPECT_EQ(frame.Pixel(10, 10), c.edge) << c.state_events;
    EXPECT_EQ(frame.Pixel(50, 30), c.face) << c.state_events;
    EXPECT_EQ(frame.Pixel(9, 9), platform::ColorToPixel(background));
    // Releasing off the button ends the press left by the pressed case.
    button.OnLButtonUp(0, 0);
  }
}

TEST(CheckButtonCtrlDraw, CheckedSetReplacesThePicturesOfTheSameState) {
  platform::Bitmap normal(4, 4), hover(4, 4), checked(4, 4), checked_hover(4, 4);
  // Each picture is one opaque colour from 1 to 4, so the pixel read back tells which picture was
  // drawn.
  for (auto [bitmap, color] : {std::pair{&normal, 1u}, {&hover, 2u}, {&checked, 3u}, {&checked_hover, 4u}}) {
    for (std::size_t i = 0; i < bitmap->pixel_count(); ++i) bitmap->pixels()[i] = 0xFF000000u | color;
  }
  CheckButtonCtrl check(nullptr, 0, 0, 4, 4);
  check.SetBitmaps(&normal, &hover, nullptr, nullptr);
  check.SetCheckedBitmaps(&checked, &checked_hover, nullptr, nullptr);
  check.SetDrawBitmap(1);
  platform::Bitmap frame(4, 4);
  auto dc = platform::DrawContext::ForBitmap(frame);
  struct Case {
    int checked;
    bool hover;
    std::uint32_t pixel;
  };
  for (const Case& c : {Case{0, false, 0xFF000001u}, Case{0, true, 0xFF000002u}, Case{1, false, 0xFF000003u},
                        Case{1, true, 0xFF000004u}}) {
    check.SetCheck(c.checked);
    // Point 2,2 is inside the 4x4 control and 50,2 is outside, giving hover or normal.
    check.OnMouseMove(c.hover ? 2 : 50, 2);
    check.Draw(dc.get());
    EXPECT_EQ(frame.Pixel(1, 1), c.pixel);
  }
}

TEST(ButtonCtrlExDraw, NothingIsDrawnWhileHiddenOrWithoutAContext) {
  platform::Bitmap picture(10, 10);
  ButtonCtrlEx button(nullptr, 0, 0, 10, 10);
  button.SetBitmaps(&picture, nullptr, nullptr, nullptr);
  button.SetDrawBitmap(1);
  // A null context draws nothing and returns 0 even while the button is visible.
  EXPECT_EQ(button.Draw(nullptr), 0);
  button.SetVisible(false);
  platform::Bitmap frame(10, 10);
  auto dc = platform::DrawContext::ForBitmap(frame);
  EXPECT_EQ(button.Draw(dc.get()), 0);
  // These expected returns pin DrawBitmapAt's answers for a null picture and for a real one on a
  // hidden control.
  EXPECT_EQ(button.DrawBitmapAt(dc.get(), nullptr, 0, 0, 5, 5), 1);
  EXPECT_EQ(button.DrawBitmapAt(dc.get(), &picture, 0, 0, 5, 5), 0);
}

}  // namespace
}  // namespace ui
