// The setup window by keyboard alone and as screen readers see it, driven with synthetic key
// messages through the GUI layer's queue (where the dialog manager sees them first).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_window_preview.h"
#include "installer/online/setup/setup_window_test_fixture.h"
#include "platform/accessibility.h"
#include "platform/gui_window.h"
#include "ui/skin_resources.h"
#include "ui/ui_test_support.h"

namespace setup {
namespace {

using platform::AccessibleRole;

// The preview, with the commands that would start or end an installation recorded instead.
class KeyPreview : public SetupWindowPreview {
 public:
  using SetupWindowPreview::SetupWindowPreview;
  // Records each command id. It then returns 1 for the commands that would install, close,
  // minimize, open a link, browse or end the dialog, so a key can be tested without anything real
  // happening. Every other id falls through to SetupDlg's own handler, so its effect on the page
  // still takes place.
  LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override {
    const int id = platform::LOWORD(wparam);
    // The id is recorded before the decision, so swallowed and forwarded commands both appear in
    // `commands`, in the order they arrived.
    commands.push_back(id);
    if (id == kIdInstall || id == kIdClose || id == kIdMinimize || id == kIdLicenceLink || id == kIdExperienceLink ||
        id == kIdBrowse || id == platform::IDOK || id == platform::IDCANCEL) {
      return 1;
    }
    // Ids not in the list above, the custom toggle's among them, reach the real handler. This is
    // how Space on the chevron can open the panel in the steps below.
    return SetupDlg::OnCommand(wparam, lparam);
  }
  // Every id OnCommand has seen, oldest first. Tests clear it before a phase whose commands they
  // count exactly.
  std::vector<int> commands;
};

// How often a command was sent.
long Count(const KeyPreview& dlg, int id) { return std::count(dlg.commands.begin(), dlg.commands.end(), id); }

// Each test starts with a fresh dialog in `dlg_` and its window in `window_`, both made by the
// fixture.
class SetupKeyboardTest : public testing_support::SetupWindowFixture<KeyPreview> {
 protected:
  // A key as the native side delivers it: queued, then through the dialog manager.
  void Key(WPARAM key, LPARAM flags = 0) {
    // Posted, not sent, so the key waits in the queue and passes through the dialog manager as a
    // real key does. This is why Enter reaches the focused button rather than IDOK.
    platform::PostMessage(window_, platform::WM_KEYDOWN, key, flags);
    // Pumping delivers the posted key before Key returns, so the check right after a Key call sees
    // its result.
    platform::PumpPendingMessages();
  }

  // The install-path box's place in the steps below (it is no skinned control with an id).
  static constexpr int kPathBox = -2;

  // Returns the ringed button's id; otherwise kPathBox when the install-path box holds the native
  // focus; otherwise -1 when nothing has it.
  int FocusedId() const {
    const ui::ButtonCtrlEx* focused = dlg_->keyboard().Focused();
    if (focused != nullptr) return focused->GetId();
    // The path box is checked only when no skinned control is focused, because the keyboard helper
    // reports null while the box has the caret.
    return dlg_->install_path_box() != nullptr && dlg_->install_path_box()->HasFocus() ? kPathBox : -1;
  }

  // The focus order as the keyboard helper holds it now, as ids. Disabled and hidden controls drop
  // out of it, as the later checks show.
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (const ui::ButtonCtrlEx* control : dlg_->keyboard().FocusOrder()) ids.push_back(control->GetId());
    return ids;
  }

  // Repaints before reading, so each call sees the accessible tree after the state changes made
  // just before it.
  std::vector<platform::AccessibleNode> Nodes() {
    dlg_->OnPaint();
    return platform::GetAccessibleTree(window_);
  }
};

TEST_F(SetupKeyboardTest, EnterAtOpenInstalls) {
  // SetUpKeyboard ends by focusing the install button, so at open Enter presses it.
  EXPECT_EQ(FocusedId(), SetupDlg::kIdInstall);
  Key(platform::VK_RETURN);
  EXPECT_EQ(dlg_->commands, std::vector<int>{SetupDlg::kIdInstall}) << "not IDOK: the focused button";
}

TEST_F(SetupKeyboardTest, TheFocusOrderFollowsEachPage) {
  constexpr int kInstall = SetupDlg::kIdInstall, kToggle = SetupDlg::kIdCustomToggle, kClose = SetupDlg::kIdClose,
                kMinimize = SetupDlg::kIdMinimize;
  // The ready page: the install button, the chevron, then the title-bar buttons last.
  EXPECT_EQ(Order(), (std::vector<int>{kInstall, kToggle, kMinimize, kClose}));
  dlg_->ShowCustomOptions(true);
  // Opening the panel inserts its controls between the chevron and the title bar. The path box is
  // no button, so it never appears in Order, although Tab stops in it between the licence link and
  // the folder button.
  EXPECT_EQ(Order(), (std::vector<int>{kInstall, kToggle, SetupDlg::kIdLicenceBox, SetupDlg::kIdLicenceLink,
                                       SetupDlg::kIdBrowse, SetupDlg::kIdDesktopBox, SetupDlg::kIdStartAfterBox,
                                       SetupDlg::kIdExperienceBox, SetupDlg::kIdExperienceLink, kMinimize, kClose}));
  // The licence box cleared: the install button is out of the order until it is checked again.
  dlg_->licence_box()->SetCheck(0);
  // A disabled install button leaves the order, so the chevron becomes the first stop.
  dlg_->install_button()->SetEnabled(false);
  EXPECT_EQ(Order().front(), kToggle);
  // Enabled again, so that the later pages start from a usable install button.
  dlg_->install_button()->SetEnabled(true);
  // The download: only the close button; the failed page: "Try Again" and close.
  dlg_->HideOptionControls();
  // Page 1 during the download offers only the close button; minimize is left out there.
  dlg_->UpdateCtrlStatus(1);
  EXPECT_EQ(Order(), (std::vector<int>{kClose}));
  // Page 3, the failed download: the install id is the "Try Again" button, and it takes the focus.
  dlg_->UpdateCtrlStatus(3);
  EXPECT_EQ(Order(), (std::vector<int>{kInstall, kClose}));
  EXPECT_EQ(FocusedId(), kInstall) << "the page that offers the button gives it the focus";
}

TEST_F(SetupKeyboardTest, TheCustomPanelIsUsedByKeysAlone) {
  struct Step {
    const char* what;
    WPARAM key;
    LPARAM flags;
    int focused;
    std::function<bool(const KeyPreview&)> holds;
  };
  // Each step sends one key, then checks where the focus is. It also checks the optional
  // predicate, which inspects the dialog after that key.
  const std::vector<Step> steps = {
      {"Tab to the chevron", platform::VK_TAB, 0, SetupDlg::kIdCustomToggle, nullptr},
      {"Space opens the panel", platform::VK_SPACE, 0, SetupDlg::kIdCustomToggle,
       [](const KeyPreview& d) { return d.custom_options_shown(); }},
      {"Tab to the licence box", platform::VK_TAB, 0, SetupDlg::kIdLicenceBox, nullptr},
      {"Space clears it and disables the install button", platform::VK_SPACE, 0, SetupDlg::kIdLicenceBox,
       [](const KeyPreview& d) { return d.licence_box()->GetCheck() == 0 && !d.install_button()->IsEnabled(); }},
      {"Space checks it again", platform::VK_SPACE, 0, SetupDlg::kIdLicenceBox,
       [](const KeyPreview& d) { return d.licence_box()->GetCheck() != 0 && d.install_button()->IsEnabled(); }},
      {"the arrows move nothing", platform::VK_DOWN, 0, SetupDlg::kIdLicenceBox, nullptr},
      {"Tab to the licence link", platform::VK_TAB, 0, SetupDlg::kIdLicenceLink, nullptr},
      {"Tab into the install-path box", platform::VK_TAB, 0, kPathBox,
       [](const KeyPreview& d) { return d.keyboard().Focused() == nullptr && d.keyboard().TextFieldFocused(); }},
      {"Enter in the box presses nothing", platform::VK_RETURN, 0, kPathBox,
       [](const KeyPreview& d) { return Count(d, SetupDlg::kIdInstall) == 0 && Count(d, SetupDlg::kIdBrowse) == 0; }},
      {"Tab to the folder button", platform::VK_TAB, 0, SetupDlg::kIdBrowse,
       [](const KeyPreview& d) { return !d.install_path_box()->HasFocus(); }},
      {"Enter opens the folder chooser", platform::VK_RETURN, 0, SetupDlg::kIdBrowse,
       [](const KeyPreview& d) { return Count(d, SetupDlg::kIdBrowse) == 1; }},
      {"Shift+Tab back into the box", platform::VK_TAB, platform::kKeyShiftDown, kPathBox, nullptr},
      {"Shift+Tab on to the licence link", platform::VK_TAB, platform::kKeyShiftDown, SetupDlg::kIdLicenceLink,
       [](const KeyPreview& d) { return !d.install_path_box()->HasFocus(); }},
      {"Tab, Tab, Tab to the desktop box", platform::VK_TAB, 0, kPathBox, nullptr},
      {"", platform::VK_TAB, 0, SetupDlg::kIdBrowse, nullptr},
      {"", platform::VK_TAB, 0, SetupDlg::kIdDesktopBox, nullptr},
      {"Space toggles it", platform::VK_SPACE, 0, SetupDlg::kIdDesktopBox,
       [](const KeyPreview& d) { return d.desktop_box()->GetCheck() == 0; }},
      {"Shift+Tab goes back", platform::VK_TAB, platform::kKeyShiftDown, SetupDlg::kIdBrowse, nullptr},
      {"Space opens the folder chooser too", platform::VK_SPACE, 0, SetupDlg::kIdBrowse,
       [](const KeyPreview& d) { return Count(d, SetupDlg::kIdBrowse) == 2; }},
  };
  // The box exists only because the panel is opened by the second step; this assert and the next
  // check the window before any key is sent.
  ASSERT_NE(dlg_->install_path_box(), nullptr);
  // The "Space toggles it" step expects 0 afterwards, which holds only if the box starts checked.
  ASSERT_NE(dlg_->desktop_box()->GetCheck(), 0) << "the saved options check it";
  for (const Step& step : steps) {
    // The steps depend on one another: each key starts from the focus the previous step left.
    Key(step.key, step.flags);
    EXPECT_EQ(FocusedId(), step.focused) << step.what;
    if (step.holds) EXPECT_TRUE(step.holds(*dlg_)) << step.what;
  }
  // Back round to the install button, and Enter installs.
  dlg_->commands.clear();
  while (FocusedId() != SetupDlg::kIdInstall) Key(platform::VK_TAB);
  // Tab cycles through the title bar and back round, since the loop ends on the install button.
  Key(platform::VK_RETURN);
  // `commands` was cleared before the loop and the Tab keys send none, so Enter's install command
  // must be the only entry.
  EXPECT_EQ(dlg_->commands, std::vector<int>{SetupDlg::kIdInstall});
}

TEST_F(SetupKeyboardTest, TabGoesOnFromWhereverThePathBoxGotTheKeyboard) {
  dlg_->ShowCustomOptions(true);
  platform::NativeEdit* box = dlg_->install_path_box();
  ASSERT_NE(box, nullptr);
  // A click into the box (GTK moves its focus) while the ring was on the install button.
  Key(platform::VK_LEFT);
  // Focus is given to the box directly, not by Tab, as a click would.
  box->Focus();
  EXPECT_EQ(dlg_->keyboard().Focused(), nullptr) << "no ring beside the caret";
  // Tab goes on from the box's own place in the order (the folder button follows it), not from the
  // install button where the ring last was.
  Key(platform::VK_TAB);
  EXPECT_EQ(FocusedId(), SetupDlg::kIdBrowse);
  box->Focus();
  // Shift+Tab from the box goes to the control before it, the licence link.
  Key(platform::VK_TAB, platform::kKeyShiftDown);
  EXPECT_EQ(FocusedId(), SetupDlg::kIdLicenceLink);
  // The panel closed while the box had the keyboard: it is out of the order and has lost it.
  box->Focus();
  // Closing the panel while the box has the caret must take the focus from it, or keys would go on
  // into a hidden field.
  dlg_->ShowCustomOptions(false);
  EXPECT_FALSE(box->HasFocus());
  EXPECT_EQ(Order(), (std::vector<int>{SetupDlg::kIdInstall, SetupDlg::kIdCustomToggle, SetupDlg::kIdMinimize,
                                       SetupDlg::kIdClose}));
  Key(platform::VK_TAB);
  // With the panel closed, Tab can never land in the hidden box.
  EXPECT_NE(FocusedId(), kPathBox);
}

TEST_F(SetupKeyboardTest, EscapeTakesTheCloseButtonsPathWhileThereIsOne) {
  // Escape runs the close button's AccessibleClick, so the command is kIdClose and takes the same
  // path as a click.
  Key(platform::VK_ESCAPE);
  EXPECT_EQ(dlg_->commands, std::vector<int>{SetupDlg::kIdClose}) << "not IDCANCEL: the close button's command";
  // The installer running after the download: no close button, and Escape does nothing.
  dlg_->commands.clear();
  // After the download, page 1 shows the installer running: the order has no close button, so
  // Escape has nothing to press.
  dlg_->download_finished_.store(true);
  dlg_->HideOptionControls();
  dlg_->UpdateCtrlStatus(1);
  Key(platform::VK_ESCAPE);
  // No command at all, not even IDCANCEL, which is why the list must be empty.
  EXPECT_EQ(dlg_->commands, std::vector<int>{});
}

TEST_F(SetupKeyboardTest, TheFocusMarkAppearsOnlyAfterAKey) {
  // The frame painted before any key is sent, as a mouse-only user sees it.
  const auto untouched = [this] {
    dlg_->OnPaint();
    return platform::CopyWindowBuffer(window_);
  }();
  ASSERT_TRUE(untouched);
  // Painting again without a key: the very same frame (what the mouse-only comparisons see).
  dlg_->OnPaint();
  auto again = platform::CopyWindowBuffer(window_);
  // The repaint must match pixel for pixel, so the mark never appears for someone who has not used
  // the keyboard.
  EXPECT_TRUE(std::equal(untouched->pixels(), untouched->pixels() + untouched->pixel_count(), again->pixels()));

  // VK_LEFT moves nothing, but any key turns on keyboard mode and so the ring.
  Key(platform::VK_LEFT);  // a key that moves nothing still shows where the focus is
  dlg_->OnPaint();
  auto marked = platform::CopyWindowBuffer(window_);
  const RECT ring = ui::KeyboardFocus::MarkRect(*dlg_->install_button());
  // The same theme colour SetUpKeyboard passes to SetMarkColor.
  const std::uint32_t border = platform::ColorToPixel(core::GetThemeColors()[4]);
  int changed = 0, outside_ring = 0;
  for (int y = 0; y < marked->height(); ++y) {
    for (int x = 0; x < marked->width(); ++x) {
      if (marked->Pixel(x, y) == untouched->Pixel(x, y)) continue;
      ++changed;
      // A pixel is on the ring when it lies in the rectangle's outer column or row. For a ring
      // {10, 20, 110, 50}, (10, 30) and (109, 30) are on it, while (11, 30) and (10, 19) are not.
      const bool on_ring = (x == ring.left || x == ring.right - 1 || y == ring.top || y == ring.bottom - 1) &&
                           x >= ring.left && x < ring.right && y >= ring.top && y < ring.bottom;
      // Any changed pixel off the ring, or on it in another colour, counts as stray.
      if (!on_ring || marked->Pixel(x, y) != border) ++outside_ring;
    }
  }
  EXPECT_GT(changed, 0) << "no mark";
  EXPECT_EQ(outside_ring, 0) << "the mark is the 1-pixel ring in the button's border colour, and nothing else";
}

TEST_F(SetupKeyboardTest, EachPagePublishesItsControlsAndTexts) {
  std::vector<platform::AccessibleNode> nodes = Nodes();
  struct Expected {
    AccessibleRole role;
    std::wstring name;
  };
  auto check = [&](const std::vector<Expected>& expected, const char* page) {
    ASSERT_EQ(nodes.size(), expected.size()) << page;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(nodes[i].role, expected[i].role) << page << " node " << i;
      EXPECT_EQ(nodes[i].name, expected[i].name) << page << " node " << i;
    }
  };
  // The ready page, read in focus order with the title bar last. The pictures are missing because
  // PublishAccessibility skips picture roles.
  check({{AccessibleRole::kPushButton, L"Click to Install"},
         {AccessibleRole::kCheckBox, L"Custom"},
         {AccessibleRole::kPushButton, L"Minimize"},
         {AccessibleRole::kPushButton, L"Close"}},
        "ready");
  // The install button is published focused, and the Custom chevron unchecked while the panel is
  // closed.
  EXPECT_NE(nodes[0].states & platform::kAccessibleFocused, 0u);
  EXPECT_EQ(nodes[1].states & platform::kAccessibleChecked, 0u);

  // The countdown's text is read as the status line's text.
  dlg_->SetStatusText(SetupDlg::CountdownText(12));
  nodes = Nodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes[0].role, AccessibleRole::kLabel);
  EXPECT_EQ(nodes[0].name, SetupDlg::CountdownText(12));

  // The download: its status as a progress bar whose value follows the percentage.
  dlg_->HideOptionControls();
  dlg_->UpdateCtrlStatus(1);
  dlg_->e_install_.store(1);
  dlg_->download_total_.store(1000);
  // 370 of 1000 lies strictly between 0 and the total, so the status reads as downloading, and the
  // value is 370 * 100 / 1000 = 37.
  dlg_->download_pos_.store(370);
  nodes = Nodes();
  ASSERT_GE(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].role, AccessibleRole::kProgressBar);
  EXPECT_EQ(nodes[0].name, i18n::GetText(i18n::kStrDownloadingSetupFile));
  EXPECT_EQ(nodes[0].value, 37);
  // During the download the title bar publishes only close, since minimize is added only when not
  // on page 1 or after the download.
  EXPECT_EQ(nodes.back().name, L"Close");
  dlg_->download_pos_.store(520);
  // The percentage is taken again at each publish: 520 * 100 / 1000 = 52.
  EXPECT_EQ(Nodes()[0].value, 52);

  // The installer's progress once the download is done.
  dlg_->download_finished_.store(true);
  dlg_->UpdateCtrlStatus(1);
  dlg_->phase_.store(1);
  // Installer progress is held in tenths of a percent: 415 / 10 is 41 by integer division, not 42.
  dlg_->install_progress_.store(415);
  nodes = Nodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes[0].role, AccessibleRole::kProgressBar);
  EXPECT_EQ(nodes[0].value, 41);
  EXPECT_EQ(nodes[0].name, L"Installing Quillar") << "named by what it shows the progress of";

  // The failed download: the failure text, "Try Again" and close.
  dlg_->UpdateCtrlStatus(3);
  dlg_->e_install_.store(3);
  nodes = Nodes();
  // The failed page reads the failure text first, then the retry button, then close.
  check({{AccessibleRole::kLabel, i18n::GetText(i18n::kStrDownloadFailed)},
         {AccessibleRole::kPushButton, L"Try Again"},
         {AccessibleRole::kPushButton, L"Close"}},
        "failed");
  EXPECT_TRUE(nodes[1].clickable);
  // Clicking "Try Again" sends the install command again, so a retry runs the same path as the
  // first install.
  EXPECT_EQ(nodes[1].click_wparam, static_cast<WPARAM>(SetupDlg::kIdInstall));
}

// The countdown armed with a period no test outlives: its ticks are the test's OnTimer calls.
constexpr std::chrono::hours kNoRealTicks{1};

// The window made again in another language (QUILLAR_LANGID).
class SetupKeyboardLanguageTest : public SetupKeyboardTest {
 protected:
  // Tears the dialog down (paint thread, window, dialog, in that order). It then sets
  // QUILLAR_LANGID, so the dialog made next reads its texts in that language.
  void Reopen(const char* language) {
    dlg_->StopPaintThread();
    platform::DestroyWindow(window_);
    dlg_.reset();
    setenv("QUILLAR_LANGID", language, 1);
    dlg_ = std::make_unique<KeyPreview>(L"/opt/Corvanta/Quillar", false);
    window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window_, nullptr);
  }
};

// The node whose name is name, or null.
const platform::AccessibleNode* Named(const std::vector<platform::AccessibleNode>& nodes, const std::wstring& name) {
  for (const platform::AccessibleNode& node : nodes) {
    // The first node with the exact name, so a duplicate name later in the tree is never found.
    if (node.name == name) return &node;
  }
  return nullptr;
}

// The indexes of the nodes published focused.
std::vector<std::size_t> FocusedNodes(const std::vector<platform::AccessibleNode>& nodes) {
  std::vector<std::size_t> focused;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Every focused node is collected, not just the first, so a test can insist on exactly one.
    if (nodes[i].states & platform::kAccessibleFocused) focused.push_back(i);
  }
  return focused;
}

TEST_F(SetupKeyboardLanguageTest, TheFirstTabStopsTheCountdownAndTheStatusLineSaysSo) {
  struct Case {
    const char* language;
    std::wstring stopped;
  };
  const Case cases[] = {
      {"0x0409", L"Automatic installation stopped. Install when you are ready."},
      {"0x0407", L"Automatische Installation angehalten. Installieren Sie, wenn Sie bereit sind."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Reopen(c.language);
    // Armed with an hour's period, only the test's OnTimer calls tick it. The first tick shows 30
    // seconds, so three ticks leave 28.
    dlg_->StartCountdown(kNoRealTicks);
    for (int tick = 0; tick < 3; ++tick) dlg_->OnTimer(SetupDlg::kCountdownTimerId);
    EXPECT_EQ(dlg_->status_line()->GetText(), SetupDlg::CountdownText(28));
    // From now on the countdown's timer runs fast: left running it would install within a
    // second.
    dlg_->StartCountdown(std::chrono::milliseconds(10));
    // OnKeyMessage stops the countdown on Tab before the keyboard helper moves the focus, so both
    // happen on the same key.
    Key(platform::VK_TAB);
    EXPECT_EQ(FocusedId(), SetupDlg::kIdCustomToggle) << "the key still moves the focus";
    EXPECT_EQ(dlg_->status_line()->GetText(), c.stopped);
    // Pumps the queue for 1500 ms with a condition that is never true, so any timer that still ran
    // would have installed by the end.
    platform::PumpMessagesUntil([] { return false; }, 1500);
    EXPECT_EQ(dlg_->e_install_.load(), 0) << "the countdown installed after a key";
    EXPECT_EQ(Count(*dlg_, SetupDlg::kIdInstall), 0);
    EXPECT_EQ(dlg_->status_line()->GetText(), c.stopped);
    // Enter on the install button still installs, at the user's pace.
    Key(platform::VK_TAB, platform::kKeyShiftDown);
    Key(platform::VK_RETURN);
    EXPECT_EQ(Count(*dlg_, SetupDlg::kIdInstall), 1);
  }
}

TEST_F(SetupKeyboardTest, KeysThatMoveNoFocusLeaveTheCountdownRunning) {
  // Only Tab stops the countdown in OnKeyMessage; arrows reach the keyboard helper alone.
  dlg_->StartCountdown(kNoRealTicks);
  Key(platform::VK_LEFT);
  Key(platform::VK_DOWN);
  dlg_->OnTimer(SetupDlg::kCountdownTimerId);
  // The countdown still shows 30 after one tick, so the arrow keys left it running.
  EXPECT_EQ(dlg_->status_line()->GetText(), SetupDlg::CountdownText(30));
}

TEST_F(SetupKeyboardTest, TheCountdownIsAPoliteLiveRegionHeardAtAFewSeconds) {
  dlg_->StartCountdown(kNoRealTicks);
  std::vector<int> heard;
  // One tick per pass: the first shows 30, the last 1, and each text must be found in the tree as
  // a polite live label.
  for (int seconds = 30; seconds >= 1; --seconds) {
    dlg_->OnTimer(SetupDlg::kCountdownTimerId);
    const std::vector<platform::AccessibleNode> nodes = Nodes();
    const platform::AccessibleNode* status = Named(nodes, SetupDlg::CountdownText(seconds));
    ASSERT_NE(status, nullptr) << seconds;
    EXPECT_EQ(status->role, AccessibleRole::kLabel);
    EXPECT_EQ(status->live, platform::AccessibleLive::kPolite) << seconds;
    // `announce_name` comes from status_announced_, so it records which seconds a screen reader
    // would speak.
    if (status->announce_name) heard.push_back(seconds);
  }
  EXPECT_EQ(heard, (std::vector<int>{30, 10, 5})) << "every other second is taken silently";
  // What a key puts in its place is announced, in the same live region.
  Key(platform::VK_TAB);
  const std::vector<platform::AccessibleNode> nodes = Nodes();
  const platform::AccessibleNode* stopped = Named(nodes, i18n::GetText(i18n::kStrCountdownStopped));
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(stopped->live, platform::AccessibleLive::kPolite);
  EXPECT_TRUE(stopped->announce_name);
}

TEST_F(SetupKeyboardTest, EachPageLeavesTheFocusOnItsFirstControl) {
  struct Step {
    const char* page;
    std::function<void()> go;
    AccessibleRole role;
    std::wstring name;
  };
  const std::vector<Step> steps = {
      {"ready", [] {}, AccessibleRole::kPushButton, L"Click to Install"},
      {"download",
       [this] {
         dlg_->HideOptionControls();
         dlg_->UpdateCtrlStatus(1);
         dlg_->e_install_.store(1);
         dlg_->download_total_.store(1000);
         dlg_->download_pos_.store(370);
       },
       AccessibleRole::kProgressBar, i18n::GetText(i18n::kStrDownloadingSetupFile)},
      {"installer",
       [this] {
         dlg_->download_finished_.store(true);
         dlg_->UpdateCtrlStatus(1);
         dlg_->phase_.store(1);
         // 120 tenths gives a bar at 12. The bar holds the focus because nothing pressable has it
         // on this page.
         dlg_->install_progress_.store(120);
       },
       AccessibleRole::kProgressBar, L"Installing Quillar"},
      {"finished",
       [this] {
         // A successful result on page 2 makes the install id the "Start Quillar" button, which
         // takes the focus.
         dlg_->install_result_flag_.store(1);
         dlg_->UpdateCtrlStatus(2);
         dlg_->e_install_.store(2);
       },
       AccessibleRole::kPushButton, L"Start Quillar"},
      {"failed",
       [this] {
         dlg_->UpdateCtrlStatus(3);
         dlg_->e_install_.store(3);
       },
       AccessibleRole::kPushButton, L"Try Again"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.page);
    step.go();
    const std::vector<platform::AccessibleNode> nodes = Nodes();
    const std::vector<std::size_t> focused = FocusedNodes(nodes);
    // Exactly one node is focused: a button, or the progress bar PublishAccessibility rests the
    // focus on when no control has it.
    ASSERT_EQ(focused.size(), 1u) << "one node has the focus";
    const platform::AccessibleNode& node = nodes[focused[0]];
    EXPECT_EQ(node.role, step.role);
    EXPECT_EQ(node.name, step.name);
    // The bar is marked focusable only while it rests the focus, and the buttons are always
    // focusable, so both kinds must carry the state.
    EXPECT_NE(node.states & platform::kAccessibleFocusable, 0u);
  }
  // The failed page's button is read with the failure: its description, and the text's node.
  const std::vector<platform::AccessibleNode> nodes = Nodes();
  const platform::AccessibleNode* retry = Named(nodes, L"Try Again");
  ASSERT_NE(retry, nullptr);
  // The retry node carries the failure text as its description, and `described_by` points at the
  // failure text's own node.
  EXPECT_EQ(retry->description, i18n::GetText(i18n::kStrDownloadFailed));
  ASSERT_GE(retry->described_by, 0);
  EXPECT_EQ(nodes[static_cast<std::size_t>(retry->described_by)].name, i18n::GetText(i18n::kStrDownloadFailed));
}

TEST_F(SetupKeyboardTest, TabOnTheDownloadPageGoesFromTheProgressToTheCloseButton) {
  dlg_->HideOptionControls();
  dlg_->UpdateCtrlStatus(1);
  dlg_->e_install_.store(1);
  // Tab on the download page sets keyboard focus on close. The bar then stops being focusable,
  // leaving close as the only focused node.
  Key(platform::VK_TAB);
  EXPECT_EQ(FocusedId(), SetupDlg::kIdClose);
  const std::vector<platform::AccessibleNode> nodes = Nodes();
  const std::vector<std::size_t> focused = FocusedNodes(nodes);
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_EQ(nodes[focused[0]].name, L"Close");
}

TEST_F(SetupKeyboardLanguageTest, ControlsAreNamedAsASightedUserReadsThemInTheWindowsLanguage) {
  struct Case {
    const char* language;
    std::wstring title, licence, experience, folder, installing;
  };
  const Case cases[] = {
      {"0x0409", L"Quillar Installer", L"Accept User License Agreement",
       L"Join User Experience Improvement Program", L"Installation folder", L"Installing Quillar"},
      {"0x0407", L"Quillar Installationsprogramm", L"Ich stimme der Lizenzvereinbarung zu",
       L"Teilnehmen am Programm zur Verbesserung der Benutzerfreundlichkeit", L"Installationsordner",
       L"Quillar wird installiert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Reopen(c.language);
    // The window title is translated too, so Reopen must have picked up the language.
    EXPECT_EQ(platform::GetWindowText(window_), c.title);
    dlg_->ShowCustomOptions(true);
    const std::vector<platform::AccessibleNode> nodes = Nodes();
    // A check box is named by its whole sentence; the link that finishes it names it too.
    for (const auto& [sentence, link] : {std::pair{c.licence, dlg_->licence_link()->GetText()},
                                         std::pair{c.experience, dlg_->experience_link()->GetText()}}) {
      const platform::AccessibleNode* box = Named(nodes, sentence);
      ASSERT_NE(box, nullptr) << "no check box named by its sentence";
      EXPECT_EQ(box->role, AccessibleRole::kCheckBox);
      ASSERT_EQ(box->labelled_by.size(), 1u);
      const platform::AccessibleNode& by = nodes[static_cast<std::size_t>(box->labelled_by[0])];
      EXPECT_EQ(by.role, AccessibleRole::kLink);
      EXPECT_EQ(by.name, link);
    }
    // The install-path box's label, read just before the folder button.
    const platform::AccessibleNode* folder = Named(nodes, c.folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->role, AccessibleRole::kLabel);
    EXPECT_TRUE(folder->labels_text_field);
    // The label's index in the tree, found from the pointer's offset in the vector.
    const std::size_t at = static_cast<std::size_t>(folder - nodes.data());
    ASSERT_LT(at + 1, nodes.size());
    // The node right after the label must be the folder button, so a reader moving on hears the
    // button the label goes with.
    EXPECT_EQ(nodes[at + 1].name, i18n::GetText(i18n::kStrBrowseName));
    // The installer's progress bar.
    dlg_->HideOptionControls();
    dlg_->download_finished_.store(true);
    dlg_->UpdateCtrlStatus(1);
    dlg_->e_install_.store(1);
    dlg_->phase_.store(1);
    // 500 tenths publishes as 50, and the bar's name must be the translated installing text.
    dlg_->install_progress_.store(500);
    const std::vector<platform::AccessibleNode> installer = Nodes();
    const platform::AccessibleNode* bar = Named(installer, c.installing);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role, AccessibleRole::kProgressBar);
    EXPECT_EQ(bar->value, 50);
  }
}

// The focus mark against what it covers, for every control the keyboard reaches on every page:
// each frame with the mark on one control is compared with the same frame with no control
// focused.
TEST_F(SetupKeyboardTest, TheFocusMarkStandsOutByThreeToOneEverywhere) {
  struct Page {
    const char* name;
    std::function<void()> go;
  };
  const std::vector<Page> pages = {
      {"ready", [] {}},
      {"custom panel", [this] { dlg_->ShowCustomOptions(true); }},
      {"download",
       [this] {
         dlg_->HideOptionControls();
         dlg_->UpdateCtrlStatus(1);
         dlg_->e_install_.store(1);
       }},
      {"finished",
       [this] {
         dlg_->install_result_flag_.store(1);
         dlg_->download_finished_.store(true);
         dlg_->UpdateCtrlStatus(2);
         dlg_->e_install_.store(2);
       }},
      {"failed",
       [this] {
         dlg_->UpdateCtrlStatus(3);
         dlg_->e_install_.store(3);
       }},
  };
  // One key puts the window in keyboard mode, so every later Focus call draws the ring.
  Key(platform::VK_LEFT);  // shows the mark from now on
  int checked = 0;
  for (const Page& page : pages) {
    page.go();
    for (ui::ButtonCtrlEx* control : dlg_->keyboard().FocusOrder()) {
      SCOPED_TRACE(std::string(page.name) + ", control " + std::to_string(control->GetId()));
      // The pair of frames differs only in the ring: first no control is focused, then this one
      // is.
      dlg_->keyboard().Focus(nullptr);
      const std::unique_ptr<platform::Bitmap> without = PaintedFrame();
      dlg_->keyboard().Focus(control);
      const std::unique_ptr<platform::Bitmap> with = PaintedFrame();
      // The install-path box's own window covers its rectangle of the frame.
      const platform::NativeEdit* field = dlg_->install_path_box();
      // Inside the visible path box the frame shows the box's own window, not the painted pixels,
      // so that rectangle is excluded from the comparison.
      const RECT covered = field != nullptr && field->IsVisible() ? field->GetRect() : RECT{};
      const ui::testing_support::MarkPixels mark =
          ui::testing_support::CompareMark(*without, *with, ui::KeyboardFocus::MarkRect(*control), covered);
      // No pixel may change off the ring, and every ring pixel inside the frame must differ from
      // what it covers.
      EXPECT_EQ(mark.off_ring, 0) << "only the ring changes";
      EXPECT_EQ(mark.on_ring, mark.ring_in_frame) << "the whole ring differs from what it covers";
      // The ring must contrast at least 3:1 with what lies under it at every point, its weakest
      // pixel included.
      EXPECT_GE(mark.lowest_contrast, 3.0);
      ++checked;
    }
  }
  // A floor on how many controls were checked, so that a page whose order came out empty cannot
  // pass unnoticed.
  EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace setup
