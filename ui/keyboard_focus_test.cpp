/*
 * Tests KeyboardFocus on bare controls and on skinned message boxes. The bare-control tests cover
 * the reading order with the title bar last, Tab and Shift+Tab wrapping round, Enter and Space
 * pressing only a usable control, Escape's action, and a ring drawn only after a key. The box
 * tests install a dialog hook that runs once the box is open, feed it keys and read back its
 * result, accessible nodes or painted frame. The last test checks the role, states and click that
 * each control type reports.
 */
#include "ui/keyboard_focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "platform/accessibility.h"
#include "platform/gui_window.h"
#include "ui/button_color_ctrl_ex.h"
#include "ui/check_button_ctrl.h"
#include "ui/hy_link_ctrl_ex.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "ui/ui_test_support.h"

namespace ui {
namespace {

using platform::HWND;
using platform::LPARAM;
using platform::WPARAM;

// One control to lay out: its id and its rectangle as left, top, right, bottom; it is visible,
// enabled and in the body unless the flags say otherwise.
struct Spec {
  int id;
  RECT rect;
  bool visible = true;
  bool enabled = true;
  bool title_bar = false;
};

// Controls of one window laid out as the specs say, with their focus.
struct Window {
  // Each spec becomes a ButtonCtrlEx owned by controls and goes into the title-bar list or the
  // body list. The focus keeps raw pointers into controls; it is declared after them, so it is
  // destroyed first.
  explicit Window(const std::vector<Spec>& specs, HWND owner = nullptr) {
    std::vector<ButtonCtrlEx*> body, bar;
    for (const Spec& spec : specs) {
      auto control =
          std::make_unique<ButtonCtrlEx>(owner, spec.rect.left, spec.rect.top, spec.rect.right, spec.rect.bottom);
      control->SetId(spec.id);
      control->SetVisible(spec.visible);
      control->SetEnabled(spec.enabled);
      (spec.title_bar ? bar : body).push_back(control.get());
      controls.push_back(std::move(control));
    }
    focus.SetControls(body, bar);
  }
  // The ids in focus order, for comparing with a case's expected list.
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (const ButtonCtrlEx* control : focus.FocusOrder()) ids.push_back(control->GetId());
    return ids;
  }
  ButtonCtrlEx* Control(int id) const {
    for (const auto& control : controls) {
      if (control->GetId() == id) return control.get();
    }
    return nullptr;
  }
  // -1 when nothing is focused, whether no control was given the focus or the focused one is now
  // hidden or disabled.
  int FocusedId() const { return focus.Focused() != nullptr ? focus.Focused()->GetId() : -1; }

  std::vector<std::unique_ptr<ButtonCtrlEx>> controls;
  KeyboardFocus focus;
};

TEST(KeyboardFocus, OrderIsReadingOrderOfUsableControlsWithTheTitleBarLast) {
  struct Case {
    const char* name;
    std::vector<Spec> specs;
    std::vector<int> order;
  };
  // In case one, top 350 holds 4 (left 10) and 1 (left 300), and top 413 holds 2 (left 44) and 3
  // (left 100), giving 4, 1, 2, 3. In case two, the buttons at top 0 still come after the body: 11
  // at left 580 before 10 at left 600.
  const std::vector<Case> cases = {
      {"lines top to bottom, each left to right, whatever the creation order",
       {{1, {300, 350, 400, 380}}, {2, {44, 413, 100, 433}}, {3, {100, 413, 200, 433}}, {4, {10, 350, 90, 380}}},
       {4, 1, 2, 3}},
      {"title-bar buttons last, left to right, though they are at the top",
       {{10, {600, 0, 617, 21}, true, true, true},
        {11, {580, 0, 597, 21}, true, true, true},
        {1, {200, 354, 420, 394}}},
       {1, 11, 10}},
      {"hidden and disabled controls are skipped",
       {{1, {0, 10, 10, 20}, false},
        {2, {0, 20, 10, 30}, true, false},
        {3, {0, 30, 10, 40}},
        {9, {600, 0, 617, 21}, false, true, true}},
       {3}},
      {"nothing usable: an empty order", {{1, {0, 0, 10, 10}, false}}, {}},
  };
  for (const Case& c : cases) {
    Window window(c.specs);
    EXPECT_EQ(window.Order(), c.order) << c.name;
  }
}

TEST(KeyboardFocus, TabAndShiftTabMoveRoundTheOrder) {
  Window window({{1, {10, 350, 90, 380}}, {2, {300, 350, 400, 380}}, {3, {600, 0, 617, 21}, true, true, true}});
  window.focus.Focus(window.Control(1));
  struct Step {
    WPARAM key;
    LPARAM flags;
    int focused;
  };
  // The order is 1, 2, 3 with 3 on the title bar. Tab from 3 wraps to (2 + 1) % 3 = 0, so id 1.
  // Shift+Tab from 1 goes to (0 + 3 - 1) % 3 = 2, so id 3.
  const std::vector<Step> steps = {
      {platform::VK_TAB, 0, 2},
      {platform::VK_TAB, 0, 3},
      {platform::VK_TAB, 0, 1},  // wraps round to the first
      {platform::VK_TAB, platform::kKeyShiftDown, 3},
      {platform::VK_TAB, platform::kKeyShiftDown, 2},
      {platform::VK_RIGHT, 0, 2},  // the arrows are taken and change nothing
      {platform::VK_DOWN, 0, 2},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(window.focus.OnKeyDown(step.key, step.flags));
    EXPECT_EQ(window.FocusedId(), step.focused) << "key " << step.key << " flags " << step.flags;
  }
  // The focused control goes away (a page change): Tab starts again from the first control,
  // Shift+Tab from the last.
  window.Control(2)->SetVisible(false);
  // Focused ignores a hidden control, so -1. Tab then finds no focused stop in the order and
  // starts from the front, id 1.
  EXPECT_EQ(window.FocusedId(), -1);
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_TAB, 0));
  EXPECT_EQ(window.FocusedId(), 1);
  window.Control(1)->SetEnabled(false);
  // With 1 disabled, the focused control is again missing from the order, so Shift+Tab starts from
  // the back: the title-bar button 3.
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_TAB, platform::kKeyShiftDown));
  EXPECT_EQ(window.FocusedId(), 3);
  // Other keys are not the focus's.
  EXPECT_FALSE(window.focus.OnKeyDown('A', 0));
  // No escape action is set yet, so Escape is not taken.
  EXPECT_FALSE(window.focus.OnKeyDown(platform::VK_ESCAPE, 0));
}

TEST(KeyboardFocus, EnterAndSpacePressTheFocusedControlOnly) {
  // The recorder's window owns the controls and records each WM_COMMAND as a wParam, lParam pair;
  // a press sends the control's id with 0.
  testing_support::CommandRecorder owner;
  Window window({{1, {10, 350, 90, 380}}, {2, {300, 350, 400, 380}}}, owner.window());
  window.focus.Focus(window.Control(2));
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_RETURN, 0));
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_SPACE, 0));
  using Command = std::pair<WPARAM, LPARAM>;
  EXPECT_EQ(owner.commands(), (std::vector<Command>{{2, 0}, {2, 0}}));
  // A disabled control is not pressed: the key only puts the focus on the first control.
  window.Control(2)->SetEnabled(false);
  // Focused returns null for the disabled control, so Enter moves forward. The stored control 2 is
  // no longer in the order, so the move starts at the front, 1, and no command is sent.
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_RETURN, 0));
  EXPECT_EQ(owner.commands().size(), 2u);
  EXPECT_EQ(window.FocusedId(), 1);
  // Escape runs the escape action once one is set, and the dialog manager then leaves it alone.
  int escapes = 0;
  // Before an action is set, WantsKey leaves Escape to the dialog manager.
  EXPECT_FALSE(window.focus.WantsKey(platform::VK_ESCAPE));
  window.focus.SetEscapeAction([&] { ++escapes; });
  EXPECT_TRUE(window.focus.WantsKey(platform::VK_ESCAPE));
  EXPECT_TRUE(window.focus.WantsKey(platform::VK_RETURN));
  EXPECT_TRUE(window.focus.OnKeyDown(platform::VK_ESCAPE, 0));
  EXPECT_EQ(escapes, 1);
}

TEST(KeyboardFocus, TheMarkIsAOnePixelRingDrawnOnlyAfterAKey) {
  constexpr COLORREF kSkin = platform::RGB(0x4A, 0x47, 0xB5);
  constexpr COLORREF kBorder = platform::RGB(0x47, 0x47, 0xA7);
  ButtonCtrlEx plain(nullptr, 20, 20, 60, 40);
  ButtonColorCtrlEx bordered(nullptr, 100, 20, 160, 40);
  bordered.SetBorderColors(kBorder, kBorder, kBorder, kBorder);
  KeyboardFocus focus;
  focus.SetControls({&plain, &bordered}, {});
  focus.SetMarkColor(kSkin);
  focus.Focus(&plain);
  // A white 200 by 60 frame that DrawMark both reads for contrast and draws the ring into.
  platform::Bitmap frame(200, 60);
  const std::uint32_t white = platform::ColorToPixel(platform::RGB(0xFF, 0xFF, 0xFF));
  std::fill(frame.pixels(), frame.pixels() + frame.pixel_count(), white);
  auto dc = platform::DrawContext::ForBitmap(frame);
  // No key has been pressed yet, so the call draws nothing and every pixel stays white.
  focus.DrawMark(dc.get());
  EXPECT_EQ(std::count(frame.pixels(), frame.pixels() + frame.pixel_count(), white),
            static_cast<long>(frame.pixel_count()))
      << "a window used with the mouse alone shows no mark";

  // Space with plain focused presses it (its owner is null here) and shows the mark.
  ASSERT_TRUE(focus.OnKeyDown(platform::VK_SPACE, 0));  // the first key shows it
  focus.DrawMark(dc.get());
  const RECT ring = KeyboardFocus::MarkRect(plain);
  // plain is 20, 20, 60, 40; two pixels more on each side gives 18, 18, 62, 42.
  EXPECT_EQ(ring, (RECT{18, 18, 62, 42}));
  const std::uint32_t skin = platform::ColorToPixel(kSkin);
  // The skin colour is expected on white, so every ring pixel checked keeps it: both corners, the
  // middle of the top edge and the middle of the left edge.
  EXPECT_EQ(frame.Pixel(ring.left, ring.top), skin);
  EXPECT_EQ(frame.Pixel(ring.right - 1, ring.bottom - 1), skin);
  EXPECT_EQ(frame.Pixel(40, ring.top), skin);
  EXPECT_EQ(frame.Pixel(ring.left, 30), skin);
  EXPECT_EQ(frame.Pixel(ring.left + 1, ring.top + 1), white) << "one pixel wide";
  EXPECT_EQ(frame.Pixel(40, 30), white) << "a ring, not a fill";

  // Tab moves the focus to bordered at 100, 20, 160, 40. Its ring's left edge is at x = 98 and is
  // drawn in the button's own border colour.
  ASSERT_TRUE(focus.OnKeyDown(platform::VK_TAB, 0));
  focus.DrawMark(dc.get());
  EXPECT_EQ(frame.Pixel(98, 30), platform::ColorToPixel(kBorder)) << "a bordered button's ring takes its border";
}

// The keys a box gets once it is open, and the result it ends with.
int RunBoxWithKeys(const std::vector<std::pair<WPARAM, LPARAM>>& keys) {
  // The hook runs once the box is open and posts the keys, which the modal loop then handles in
  // order; DoModal returns once one of them ends the box.
  platform::SetDialogHook([keys](HWND window) {
    for (const auto& [key, flags] : keys) platform::PostMessage(window, platform::WM_KEYDOWN, key, flags);
  });
  SkinMessageBox box(SkinMessageBox::kWarningIcon);
  box.SetLayoutKind(SkinMessageBox::kTwoButtons);
  box.SetTexts(L"Quillar", L"Stop the installation?", L"Yes", L"No");
  box.DoModal(kMessageBoxTemplate, nullptr);
  // Cleared so that the next box opens without these keys.
  platform::SetDialogHook(nullptr);
  return box.result();
}

TEST(KeyboardFocus, ABoxIsAnsweredByKeysAlone) {
  constexpr LPARAM kShift = platform::kKeyShiftDown;
  struct Case {
    const char* name;
    std::vector<std::pair<WPARAM, LPARAM>> keys;
    int result;
  };
  // The box's order is the first button, the second, then the close button on the title bar. Two
  // Tabs from the first button reach close, and Shift+Tab from the first wraps back to it. Escape
  // after a Tab ends with kResultDefault, not the close button's kResultClose.
  const std::vector<Case> cases = {
      {"Enter presses the first button, which has the focus", {{platform::VK_RETURN, 0}}, kResultButton1},
      {"Tab, then Space, presses the second", {{platform::VK_TAB, 0}, {platform::VK_SPACE, 0}}, kResultButton2},
      {"the close button comes last",
       {{platform::VK_TAB, 0}, {platform::VK_TAB, 0}, {platform::VK_RETURN, 0}},
       kResultClose},
      {"Shift+Tab goes back round to it", {{platform::VK_TAB, kShift}, {platform::VK_SPACE, 0}}, kResultClose},
      {"Escape keeps the close answer of the dialog manager",
       {{platform::VK_TAB, 0}, {platform::VK_ESCAPE, 0}},
       kResultDefault},
  };
  for (const Case& c : cases) EXPECT_EQ(RunBoxWithKeys(c.keys), c.result) << c.name;
}

// The nodes a box publishes once it has painted, with the box's keys applied first.
std::vector<platform::AccessibleNode> BoxNodes(const std::vector<WPARAM>& keys) {
  std::vector<platform::AccessibleNode> nodes;
  platform::SetDialogHook([&](HWND window) {
    // Sent, not posted, so the keys are handled before the tree is read.
    for (WPARAM key : keys) platform::SendMessage(window, platform::WM_KEYDOWN, key, 0);
    platform::PumpMessagesUntil(
        [&] {
          nodes = platform::GetAccessibleTree(window);
          // Polls until the box publishes its five nodes and, when keys were sent, until node 3
          // (the second button) is marked focused.
          return nodes.size() == 5 && (keys.empty() || (nodes[3].states & platform::kAccessibleFocused) != 0);
        },
        5000);
    // Escape ends the box, so ShowSkinQuestion returns with nodes filled in.
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  ShowSkinQuestion(nullptr, L"Quillar", i18n::GetText(92), i18n::GetText(19), i18n::GetText(20));
  platform::SetDialogHook(nullptr);
  return nodes;
}

TEST(KeyboardFocus, ABoxDescribesItsControlsInItsLanguage) {
  using platform::AccessibleRole;
  struct Case {
    int language;
    std::wstring close_name;
  };
  // For each language id the close button's name follows the selected language; the other expected
  // names come from i18n::GetText, so they follow it too.
  for (const Case& c : {Case{0x0409, L"Close"}, Case{0x0411, L"閉じる"}}) {
    i18n::SelectLanguage(L"Quillar", c.language);
    const std::vector<platform::AccessibleNode> nodes = BoxNodes({});
    ASSERT_EQ(nodes.size(), 5u) << c.language;
    const std::vector<AccessibleRole> roles = {AccessibleRole::kLabel, AccessibleRole::kLabel,
                                               AccessibleRole::kPushButton, AccessibleRole::kPushButton,
                                               AccessibleRole::kPushButton};
    // Nodes run title, message, first button, second button and close button.
    const std::vector<std::wstring> names = {L"Quillar", i18n::GetText(92), i18n::GetText(19), i18n::GetText(20),
                                             c.close_name};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i].role, roles[i]) << c.language << " node " << i;
      EXPECT_EQ(nodes[i].name, names[i]) << c.language << " node " << i;
    }
    EXPECT_NE(nodes[2].states & platform::kAccessibleFocused, 0u) << "the first button has the focus";
    EXPECT_TRUE(nodes[2].clickable);
    EXPECT_EQ(nodes[2].click_wparam, static_cast<WPARAM>(kResultButton1));
    EXPECT_FALSE(nodes[1].clickable) << "a text takes no clicks";
    // The close button sits at the top edge of the box, 478 - 461 = 17 pixels wide and 21 high.
    EXPECT_EQ(nodes[4].bounds, (RECT{461, 0, 478, 21}));
    // Tab moves the focused state to the second button.
    const std::vector<platform::AccessibleNode> after_tab = BoxNodes({platform::VK_TAB});
    ASSERT_EQ(after_tab.size(), 5u);
    EXPECT_EQ(after_tab[2].states & platform::kAccessibleFocused, 0u);
    EXPECT_NE(after_tab[3].states & platform::kAccessibleFocused, 0u);
  }
  // Selects 0x0409 again, the first case's language, so later tests start from it.
  i18n::SelectLanguage(L"Quillar", 0x0409);
}

// The mark on each button of a question box, against the box as it opened (no mark): only the
// ring changes, and every pixel of it stands out by 3:1 from what it covers, the close button's
// ring on the title bar's colour included.
TEST(KeyboardFocus, TheMarkStandsOutByThreeToOneOnEveryButtonOfABox) {
  struct Shot {
    std::unique_ptr<platform::Bitmap> frame;
    std::vector<platform::AccessibleNode> nodes;
  };
  std::vector<Shot> shots;
  platform::SetDialogHook([&](HWND window) {
    // Pumping with a condition that is never true just runs the loop for 300 ms, which gives the
    // box time to repaint after a key.
    const auto pause = [] { platform::PumpMessagesUntil([] { return false; }, 300); };
    platform::PumpMessagesUntil([&] { return platform::GetAccessibleTree(window).size() == 5; }, 5000);
    pause();
    // Shot 0 is the box as it opened: no key has been pressed, so it has no mark.
    shots.push_back({platform::CopyWindowBuffer(window), platform::GetAccessibleTree(window)});
    // An arrow shows the mark where the focus is (the first button), Tab moves it on.
    for (WPARAM key : {platform::VK_LEFT, platform::VK_TAB, platform::VK_TAB}) {
      platform::SendMessage(window, platform::WM_KEYDOWN, key, 0);
      pause();
      shots.push_back({platform::CopyWindowBuffer(window), platform::GetAccessibleTree(window)});
    }
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  ShowSkinQuestion(nullptr, L"Quillar", i18n::GetText(92), i18n::GetText(19), i18n::GetText(20));
  platform::SetDialogHook(nullptr);
  ASSERT_EQ(shots.size(), 4u);
  ASSERT_NE(shots[0].frame, nullptr);
  for (std::size_t i = 1; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(shots[i].frame, nullptr);
    const platform::AccessibleNode* focused = nullptr;
    for (const platform::AccessibleNode& node : shots[i].nodes) {
      // The focused node of each shot tells where the ring must be.
      if (node.states & platform::kAccessibleFocused) focused = &node;
    }
    ASSERT_NE(focused, nullptr);
    const RECT b = focused->bounds;
    // The ring's rectangle is the focused bounds grown by 2 on every side, as MarkRect builds it.
    // CompareMark reports the changed pixels on and off that ring against shot 0, and the lowest
    // contrast of the ring against what it covers.
    const testing_support::MarkPixels mark = testing_support::CompareMark(
        *shots[0].frame, *shots[i].frame, RECT{b.left - 2, b.top - 2, b.right + 2, b.bottom + 2});
    EXPECT_EQ(mark.off_ring, 0) << "only the ring changes";
    EXPECT_EQ(mark.on_ring, mark.ring_in_frame) << "the whole ring differs from what it covers";
    EXPECT_GE(mark.lowest_contrast, 3.0);
  }
}

TEST(KeyboardFocus, ControlsDescribeTheirRoleStateAndClick) {
  testing_support::CommandRecorder owner;
  // Each control type reports its accessibility through the same calls: CheckButtonCtrl as a check
  // box, HyLinkCtrlEx as a link.
  CheckButtonCtrl box(owner.window(), 0, 0, 10, 10);
  box.SetId(1616);
  box.SetText(L"Accept");
  HyLinkCtrlEx link(owner.window(), 0, 0, 10, 10);
  link.SetId(1617);
  ButtonCtrlEx picture_button(owner.window(), 0, 0, 10, 10);
  picture_button.SetAccessibleName(L"Close");
  EXPECT_EQ(box.GetAccessibleRole(), platform::AccessibleRole::kCheckBox);
  EXPECT_EQ(link.GetAccessibleRole(), platform::AccessibleRole::kLink);
  EXPECT_EQ(picture_button.GetAccessibleName(), L"Close");
  EXPECT_EQ(box.GetAccessibleStates() & platform::kAccessibleChecked, 0u);
  box.SetCheck(1);
  EXPECT_NE(box.GetAccessibleStates() & platform::kAccessibleChecked, 0u);
  EXPECT_NE(box.GetAccessibleStates() & platform::kAccessibleFocusable, 0u);
  // The click while enabled sends one command, id 1616 with 0; the disabled click sends none, so
  // exactly one is recorded.
  EXPECT_TRUE(box.AccessibleClick());
  box.SetEnabled(false);
  EXPECT_FALSE(box.AccessibleClick()) << "a disabled control takes no click";
  // Disabling the control clears its sensitive state.
  EXPECT_EQ(box.GetAccessibleStates() & platform::kAccessibleSensitive, 0u);
  using Command = std::pair<WPARAM, LPARAM>;
  EXPECT_EQ(owner.commands(), (std::vector<Command>{{1616, 0}}));
}

}  // namespace
}  // namespace ui
