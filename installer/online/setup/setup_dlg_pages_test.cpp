// The setup window's controls and pages, driven without a display: rectangles and ids, what
// each page shows, the custom-options panel, the folder browser and the two links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_window_test_fixture.h"
#include "platform/filesystem.h"
#include "platform/folder_browser.h"

namespace setup {
namespace {

using testing_support::SetupWindowTest;

// Fills a RECT in left, top, right, bottom order, so each expected rectangle below reads the same
// way as the control's edges it is compared to.
RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// W and H are the fixture's window width and collapsed height: controls below H belong to the
// custom panel and lie outside the window until it grows.
TEST_F(SetupWindowTest, EveryControlHasItsRectangleIdAndList) {
  // w0 is the licence box width, w1 the licence link's, w2 the experience box's, w3 the experience
  // link's and w4 the install button's. Each link starts where its box ends, so the licence link's
  // left edge is 44 + 75 = 119.
  constexpr int w0 = 75, w1 = 165, w2 = 55, w3 = 320, w4 = 240;  // the English layout widths
  struct Case {
    const char* name;
    const ui::CommonCtrl* control;
    RECT rect;
    int id;
  };
  // Id -1 marks the pictures and texts, which take no input and are absent from the input list.
  // The install button is centred: with w4 = 240 it spans (W - 240) / 2 to that plus 240, 40
  // pixels tall. Both logos share one rectangle because a page shows only one of them.
  const Case cases[] = {
      {"install button", dlg_->install_button(), R((W - w4) / 2, H - 51, (W - w4) / 2 + w4, H - 11), 1614},
      {"product picture", dlg_->product_picture(), R(156, 24, 467, 335), -1},
      {"status line", dlg_->status_line(), R(3, H - 94, W - 3, H - 57), -1},
      {"custom toggle", dlg_->custom_toggle(), R(W - 148, H - 46, W - 13, H - 20), 1615},
      {"licence box", dlg_->licence_box(), R(44, H + 8, 44 + w0, H + 28), 1616},
      {"licence link", dlg_->licence_link(), R(44 + w0, H + 8, 44 + w0 + w1, H + 28), 1617},
      {"browse button", dlg_->browse_button(), R(549, H + 43, 578, H + 69), 1619},
      {"desktop box", dlg_->desktop_box(), R(44, H + 79, W / 2 + 100, H + 99), 1620},
      {"start-after box", dlg_->start_after_box(), R(44, H + 109, W / 2 + 100, H + 129), 1631},
      {"experience box", dlg_->experience_box(), R(44, H + 139, 44 + w2, H + 159), 1622},
      {"experience link", dlg_->experience_link(), R(44 + w2, H + 139, 44 + w2 + w3, H + 159), 1623},
      {"close button", dlg_->close_button(), R(W - 22, 0, W - 5, 21), 1612},
      {"minimize button", dlg_->minimize_button(), R(W - 42, 0, W - 25, 21), 1613},
      {"logo on white", dlg_->logo_on_white(), R(0, 0, 206, 45), -1},
      {"logo on colour", dlg_->logo_on_colour(), R(0, 0, 206, 45), -1},
      {"title line", dlg_->title_line(), R(13, 39, 413, 59), -1},
  };
  // SCOPED_TRACE names the control in any failure, and the ASSERT ends the test before a null
  // control is dereferenced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(c.control->GetRect().Rect(), c.rect);
    EXPECT_EQ(c.control->GetId(), c.id);
  }
  // The path box is checked outside the table because its GetRect() compares to a RECT directly
  // and it is in neither list below. It ends at 549, where the browse button begins.
  ASSERT_NE(dlg_->install_path_box(), nullptr);
  EXPECT_EQ(dlg_->install_path_box()->GetRect(), R(44, H + 43, 549, H + 69));
  EXPECT_EQ(dlg_->install_path_box()->GetText(), L"/opt/Corvanta/Quillar");

  // The input list in creation order; the paint list: the pictures and texts, then the input list.
  std::vector<int> input_ids;
  // The eleven ids are the table's non -1 ids in table order, which is the order the controls are
  // created.
  for (const ui::ButtonCtrlEx* control : dlg_->input_controls()) input_ids.push_back(control->GetId());
  EXPECT_EQ(input_ids, (std::vector<int>{1614, 1615, 1616, 1617, 1619, 1620, 1631, 1622, 1623, 1612, 1613}));
  const std::vector<const ui::CommonCtrl*> first_painted{
      dlg_->product_picture(), dlg_->status_line(), dlg_->logo_on_white(), dlg_->logo_on_colour(), dlg_->title_line()};
  const auto& paint = dlg_->paint_controls();
  // Checking the size first keeps the index loop inside both lists. Five pictures and texts plus
  // eleven input controls make sixteen.
  ASSERT_EQ(paint.size(), first_painted.size() + dlg_->input_controls().size());
  // Positions 0 to 4 come from first_painted, and later ones map to input_controls()[i - 5], so
  // paint[5] must be the install button.
  for (std::size_t i = 0; i < paint.size(); ++i) {
    const ui::CommonCtrl* expected =
        i < first_painted.size() ? first_painted[i] : dlg_->input_controls()[i - first_painted.size()];
    EXPECT_EQ(paint[i], expected) << "paint position " << i;
  }

  // Texts by number, and the window ignores Enter and Escape.
  EXPECT_EQ(dlg_->install_button()->GetText(), i18n::GetText(i18n::kStrClickToInstall));
  EXPECT_EQ(dlg_->custom_toggle()->GetText(), L"Custom");
  EXPECT_EQ(dlg_->licence_link()->GetText(), L"User License Agreement");
  EXPECT_EQ(dlg_->start_after_box()->GetText(), L"Start Quillar when installation finishes");
  // No ending is recorded before the key is sent, so any change afterwards would come from Escape.
  EXPECT_EQ(dlg_->end_flags(), 0u);
  // SendMessage dispatches at once, and the pump then runs anything the handler posted, such as a
  // close. The window still existing afterwards shows that Escape was ignored.
  platform::SendMessage(window_, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  platform::PumpPendingMessages();
  EXPECT_TRUE(platform::IsWindow(window_));
}

// Rebuilds the window under three language ids and checks that the text widths move the centred
// install button and the panel links.
TEST_F(SetupWindowTest, TheLanguageSizesTheInstallButtonAndThePanelLinks) {
  struct Case {
    const char* langid;
    int w0, w1, w2, w4;
  };
  const Case cases[] = {
      {"0x0409", 75, 165, 55, 240},  // English
      {"0x0411", 52, 165, 52, 320},  // Japanese
      {"0x040C", 85, 220, 90, 300},  // French
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langid);
    // The language is chosen from the system's when the window initialises.
    TearDown();
    setenv("QUILLAR_LANGID", c.langid, 1);
    dlg_ = std::make_unique<testing_support::CountingPreview>(L"/opt/Quillar", false);
    window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window_, nullptr);
    // With Japanese w4 = 320, the button spans (W - 320) / 2 to (W + 320) / 2: wider text widens
    // it but keeps it centred.
    EXPECT_EQ(dlg_->install_button()->GetRect().Rect(), R((W - c.w4) / 2, H - 51, (W - c.w4) / 2 + c.w4, H - 11));
    // The link positions follow from the box widths: in French the licence link starts at 44 + 85
    // = 129 and is 220 wide.
    EXPECT_EQ(dlg_->licence_link()->GetRect().left(), 44 + c.w0);
    EXPECT_EQ(dlg_->licence_link()->GetRect().Width(), c.w1);
    EXPECT_EQ(dlg_->experience_link()->GetRect().left(), 44 + c.w2);
  }
  // The other tests speak English.
  TearDown();
  // The 240-wide button confirms that the rebuilt window is English again for the tests that
  // follow.
  SetUp();
  EXPECT_EQ(dlg_->install_button()->GetRect().Width(), 240);
}

TEST_F(SetupWindowTest, SavedOptionsAndTheConfigurationPresetTheChecks) {
  // Saved options 0 (read before the pages are built) clear both boxes; the licence and the
  // start-after boxes start checked.
  TearDown();
  // The test builds the window itself rather than through SetUp, so it initialises the headless
  // GUI first.
  platform::InitGui(platform::GuiMode::kHeadless);
  dlg_ = std::make_unique<testing_support::CountingPreview>(L"/opt/Quillar", false);
  // Set before CreateModeless because the saved options are read while the pages are built; set
  // later, they would not reach the boxes.
  dlg_->saved_options_ = 0;
  window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(dlg_->desktop_box()->GetCheck(), 0);
  EXPECT_EQ(dlg_->experience_box()->GetCheck(), 0);
  // The licence and start-after boxes do not follow the saved options: they start checked even
  // when the options are 0.
  EXPECT_EQ(dlg_->licence_box()->GetCheck(), 1);
  EXPECT_EQ(dlg_->start_after_box()->GetCheck(), 1);
  // The default (all bits) checks both.
  TearDown();
  SetUp();
  EXPECT_EQ(dlg_->desktop_box()->GetCheck(), 1);
  EXPECT_EQ(dlg_->experience_box()->GetCheck(), 1);
}

TEST_F(SetupWindowTest, UpdateCtrlStatusShowsEachPage) {
  struct Case {
    int page;
    bool download_finished;
    bool restart;
    int result_flag;
    // white_set means the white logo and the product picture are shown together; colour_logo is
    // the other logo; toggle is the custom chevron.
    bool close, minimize, install, install_enabled, white_set, colour_logo, toggle;
    std::wstring install_text;
  };
  // Page 1 hides minimize while downloading and also hides close once the download finishes. On
  // page 2, a needed restart changes the text, and result flag 0 leaves the button visible but
  // disabled. Page 3 brings back the white set with a retry text.
  const Case cases[] = {
      {0, false, false, 1, true, true, true, true, true, false, true, L"Click to Install"},
      {1, false, false, 1, true, false, false, false, false, false, false, L"Click to Install"},
      {1, true, false, 1, false, false, false, false, false, false, false, L"Click to Install"},
      {2, true, false, 1, true, true, true, true, false, true, false, L"Start Quillar"},
      {2, true, true, 1, true, true, true, true, false, true, false, L"Restart Now"},
      {2, true, false, 0, true, true, true, false, false, true, false, L"Start Quillar"},
      {3, false, false, 1, true, false, true, true, true, false, false, L"Try Again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page) + (c.download_finished ? " download finished" : "") +
                 (c.restart ? " restart" : "") + " result " + std::to_string(c.result_flag));
    // Each case starts from a fresh window so that hidden options or a widened button from the
    // previous case do not carry over.
    TearDown();
    SetUp();
    // UpdateCtrlStatus reads these flags, so they must be stored before it runs. They are atomics
    // because a worker thread may also drive the pages, as the next test does.
    dlg_->download_finished_.store(c.download_finished);
    dlg_->restart_needed_.store(c.restart);
    dlg_->install_result_flag_.store(c.result_flag);
    // As the controller does: the install button hides the options, the run goes through the
    // working page to the finished one, a failed download from the working page to the failed
    // one.
    if (c.page >= 1) {
      // Mirrors the controller: the options are hidden first and the working page comes before the
      // target page, so the page 1 case passes through page 1 twice.
      dlg_->HideOptionControls();
      dlg_->UpdateCtrlStatus(1);
    }
    dlg_->UpdateCtrlStatus(c.page);
    EXPECT_EQ(dlg_->close_button()->IsVisible(), c.close);
    EXPECT_EQ(dlg_->minimize_button()->IsVisible(), c.minimize);
    EXPECT_EQ(dlg_->install_button()->IsVisible(), c.install);
    EXPECT_EQ(dlg_->install_button()->IsEnabled(), c.install_enabled);
    EXPECT_EQ(dlg_->install_button()->GetText(), c.install_text);
    EXPECT_EQ(dlg_->logo_on_white()->IsVisible(), c.white_set);
    EXPECT_EQ(dlg_->product_picture()->IsVisible(), c.white_set);
    EXPECT_EQ(dlg_->logo_on_colour()->IsVisible(), c.colour_logo);
    EXPECT_EQ(dlg_->custom_toggle()->IsVisible(), c.toggle);
    EXPECT_FALSE(dlg_->custom_options_shown());
    if (c.page == 1) {
      EXPECT_FALSE(dlg_->status_line()->IsVisible());
      EXPECT_FALSE(dlg_->title_line()->IsVisible());
    }
    // The finished page widens the install button by 100 on each side, making it 440 wide, with
    // the same top and bottom.
    if (c.page == 2) {
      const RECT normal = R((W - 240) / 2, H - 51, (W - 240) / 2 + 240, H - 11);
      EXPECT_EQ(dlg_->install_button()->GetRect().Rect(),
                R(normal.left - 100, normal.top, normal.right + 100, normal.bottom));
    }
  }
}

TEST_F(SetupWindowTest, APageChangedByAWorkerIsMadeOnTheWindowThread) {
  // The working page after the download hides the options: the panel closes and the window
  // shrinks, which belongs to the window's thread even when the install thread asks.
  Click(dlg_->custom_toggle());
  // Opening the panel grows the window by 175, which the worker's page change must undo.
  ASSERT_EQ(WindowHeight(), H + 175);
  dlg_->download_finished_.store(true);
  std::atomic<bool> done{false};
  // UpdateCtrlStatus runs off the window thread here, as it would from the install thread.
  std::thread install_thread([&] {
    dlg_->UpdateCtrlStatus(1);
    done.store(true);
  });
  // The main thread keeps pumping until the worker returns, so any work the worker hands to the
  // window thread is carried out. The wait is bounded so a hang fails the test instead of blocking
  // it.
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return done.load(); }, 10000));
  install_thread.join();
  // Checked after join: the window has shrunk back, and the panel and page 1's hidden controls
  // stay hidden.
  EXPECT_EQ(WindowHeight(), H);
  EXPECT_FALSE(dlg_->custom_options_shown());
  EXPECT_FALSE(dlg_->custom_toggle()->IsVisible());
  EXPECT_FALSE(dlg_->install_path_box()->IsVisible());
  EXPECT_FALSE(dlg_->install_button()->IsVisible());
}

TEST_F(SetupWindowTest, TheVersionLabelShowsOnlyWithAText) {
  EXPECT_FALSE(dlg_->title_line()->IsVisible());
  dlg_->SetVersionText(L"1.2.2.6 official (24/03/2026)");
  EXPECT_TRUE(dlg_->title_line()->IsVisible());
  // Changing pages leaves a label that has text visible.
  dlg_->UpdateCtrlStatus(0);
  EXPECT_TRUE(dlg_->title_line()->IsVisible());
  // An empty text hides the label again.
  dlg_->SetVersionText(L"");
  EXPECT_FALSE(dlg_->title_line()->IsVisible());
}

TEST_F(SetupWindowTest, TheChevronOpensThePanelAndStopsTheCountdownForGood) {
  const std::vector<const ui::CommonCtrl*> panel{
      dlg_->licence_box(),     dlg_->licence_link(),   dlg_->browse_button(),  dlg_->desktop_box(),
      dlg_->start_after_box(), dlg_->experience_box(), dlg_->experience_link()};
  for (const ui::CommonCtrl* control : panel) EXPECT_FALSE(control->IsVisible());
  EXPECT_EQ(WindowHeight(), H);
  // Timer 1 at a period of 20 plays the countdown, and timer_ticks counts its ticks, so a stopped
  // timer leaves the count unchanged.
  ASSERT_TRUE(platform::SetTimer(window_, 1, 20));  // the countdown
  dlg_->SetStatusText(L"Installation will start automatically in 18 seconds.");

  Click(dlg_->custom_toggle());
  EXPECT_EQ(dlg_->custom_toggle()->GetCheck(), 1);
  EXPECT_TRUE(dlg_->custom_options_shown());
  EXPECT_EQ(WindowHeight(), H + 175);
  for (const ui::CommonCtrl* control : panel) EXPECT_TRUE(control->IsVisible());
  EXPECT_FALSE(dlg_->status_line()->IsVisible());
  EXPECT_TRUE(dlg_->install_path_box()->IsVisible());
  EXPECT_TRUE(dlg_->install_path_box()->IsEnabled());
  const int ticks = dlg_->timer_ticks;
  // The condition never holds, so the pump runs its whole bound. Unchanged ticks after that show
  // the timer was killed rather than merely not yet fired.
  platform::PumpMessagesUntil([] { return false; }, 120);
  EXPECT_EQ(dlg_->timer_ticks, ticks) << "the countdown went on";

  // Closing the panel hides and disables the path box but does not restore the status line, so the
  // countdown stays gone.
  Click(dlg_->custom_toggle());
  EXPECT_EQ(dlg_->custom_toggle()->GetCheck(), 0);
  EXPECT_EQ(WindowHeight(), H);
  for (const ui::CommonCtrl* control : panel) EXPECT_FALSE(control->IsVisible());
  EXPECT_FALSE(dlg_->install_path_box()->IsVisible());
  EXPECT_FALSE(dlg_->install_path_box()->IsEnabled());
  EXPECT_FALSE(dlg_->status_line()->IsVisible()) << "the countdown does not come back";

  // A click where a hidden panel control was does nothing.
  Click(dlg_->desktop_box());
  EXPECT_EQ(dlg_->desktop_box()->GetCheck(), 1);
}

TEST_F(SetupWindowTest, TheLicenceBoxEnablesTheInstallButtonAndTheOptionBoxesToggle) {
  Click(dlg_->custom_toggle());
  Click(dlg_->licence_box());
  EXPECT_EQ(dlg_->licence_box()->GetCheck(), 0);
  EXPECT_FALSE(dlg_->install_button()->IsEnabled());
  // Unchecking the licence disables the button in both its enabled flag and its drawn state.
  EXPECT_EQ(dlg_->install_button()->state(), ui::CommonCtrl::kDisabled);
  Click(dlg_->licence_box());
  EXPECT_TRUE(dlg_->install_button()->IsEnabled());

  // Each box is clicked twice and so ends where it began, which keeps the boxes independent of
  // their order. The expression 1 - before works because the checks are 0 or 1.
  for (ui::CheckButtonCtrlEx* box : {dlg_->desktop_box(), dlg_->experience_box(), dlg_->start_after_box()}) {
    SCOPED_TRACE(box->GetId());
    const int before = box->GetCheck();
    Click(box);
    EXPECT_EQ(box->GetCheck(), 1 - before);
    Click(box);
    EXPECT_EQ(box->GetCheck(), before);
  }
}

TEST_F(SetupWindowTest, APressOnAControlIsCapturedAndAPressElsewhereDragsTheWindow) {
  const RECT toggle = dlg_->custom_toggle()->GetRect().Rect();
  // A press on a control returns nonzero because the control takes it.
  EXPECT_NE(platform::SendMessage(window_, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                                  platform::MAKELPARAM(toggle.left + 5, toggle.top + 5)),
            0);
  // The release ends the toggle press so that no control stays pressed for the rest of the test.
  platform::SendMessage(window_, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(toggle.left + 5, toggle.top + 5));
  // The point (300, 200) is covered only by the product picture, which takes no input. The 0
  // leaves the press to the window, which drags.
  EXPECT_EQ(
      platform::SendMessage(window_, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MAKELPARAM(300, 200)),
      0);
  // The press on the empty spot left no button down: moving over a control only hovers it.
  const RECT close = dlg_->close_button()->GetRect().Rect();
  // With no control pressed, moving over close only hovers it.
  platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(close.left + 3, close.top + 3));
  EXPECT_EQ(dlg_->close_button()->state(), ui::CommonCtrl::kHover);
  platform::SendMessage(window_, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(300, 200));
}

class BrowseTest : public SetupWindowTest {
 protected:
  void TearDown() override {
    // The hook is cleared before the base TearDown so that a callback capturing this test's locals
    // cannot run after they are gone.
    platform::SetFolderBrowserForTesting(nullptr);
    SetupWindowTest::TearDown();
  }
};

TEST_F(BrowseTest, TheChosenFolderGetsTheProductFolderUnlessItNamesItAlready) {
  // The process id keeps parallel runs from sharing a folder.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("browse-" + std::to_string(getpid()));
  const std::wstring start = (root / "Corvanta" / "Quillar").wstring();
  struct Case {
    std::optional<std::wstring> chosen;
    std::wstring expected;
  };
  // A chosen folder gets the product folder appended unless the product name already appears in
  // its path, even as part of a component such as the one followed by -2. A cancel returns nullopt
  // and leaves the path as it was.
  const Case cases[] = {
      {L"/home/user/Apps", L"/home/user/Apps/Quillar"},
      {L"/home/user/Quillar", L"/home/user/Quillar"},
      {L"/srv/Quillar-2/bin", L"/srv/Quillar-2/bin"},
      {std::nullopt, start},  // cancelled: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? platform::NativePath(*c.chosen) : "cancelled");
    // Reset for each case because the previous case may have changed the directory.
    dlg_->SetInstallDirectory(start);
    std::wstring title, initial;
    // The hook records the title and starting path it is given and answers with the case's choice.
    platform::SetFolderBrowserForTesting([&](const std::wstring& t, const std::wstring& i) {
      title = t;
      initial = i;
      return c.chosen;
    });
    // A WM_COMMAND carrying kIdBrowse takes the same path as a click on the browse button.
    platform::SendMessage(window_, platform::WM_COMMAND, SetupDlg::kIdBrowse, 0);
    EXPECT_EQ(title, i18n::GetText(i18n::kStrSelectFolder));
    EXPECT_EQ(initial, start);
    // The start folder did not exist before; the browse handler creates it so the browser opens on
    // a real folder, and root is removed at the end.
    EXPECT_TRUE(platform::DirectoryExists(start)) << "the browser selects a folder that exists";
    EXPECT_EQ(dlg_->install_directory(), c.expected);
    EXPECT_EQ(dlg_->install_path_box()->GetText(), c.expected);
  }
  std::filesystem::remove_all(root);
}

TEST_F(BrowseTest, WhatTheUserTypedIsThePathTheBrowserStartsFrom) {
  const std::filesystem::path typed =
      std::filesystem::temp_directory_path() / ("typed-" + std::to_string(getpid())) / "Quillar";
  // Text typed into the box, not set through SetInstallDirectory, must be what the browser starts
  // from.
  dlg_->install_path_box()->SetText(typed.wstring());
  std::wstring initial;
  platform::SetFolderBrowserForTesting([&](const std::wstring&, const std::wstring& i) {
    initial = i;
    return std::nullopt;
  });
  dlg_->OnBtnBrower();
  EXPECT_EQ(initial, typed.wstring());
  EXPECT_EQ(dlg_->GetInstallPathText(), typed.wstring());
  // The parent is removed because the handler creates the folder it browses from, as the previous
  // test shows.
  std::filesystem::remove_all(typed.parent_path());
}

// The links open their pages through the shell's "open": a stand-in xdg-open on PATH records
// the address it was given.
class LinkTest : public SetupWindowTest {
 protected:
  void SetUp() override {
    SetupWindowTest::SetUp();
    bin_ = std::filesystem::temp_directory_path() / ("links-" + std::to_string(getpid()));
    std::filesystem::create_directories(bin_);
    record_ = bin_ / "opened.txt";
    std::ofstream script(bin_ / "xdg-open");
    // The script appends its first argument as one line. The %s format prints the address as
    // given, so characters such as % or backslashes are not interpreted.
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n";
    script.close();
    // An empty record exists from the start, so Opened can read it before anything has been
    // opened.
    std::ofstream(record_).close();
    using std::filesystem::perms;
    // The folder and record are opened to every user, and the script is readable and executable by
    // all, so a shell running it as another user can still find it and write.
    std::filesystem::permissions(bin_, perms::all);
    std::filesystem::permissions(bin_ / "xdg-open", perms::owner_all | perms::group_read | perms::group_exec |
                                                        perms::others_read | perms::others_exec);
    std::filesystem::permissions(record_, perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec));
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // Prepending puts this xdg-open ahead of any other on PATH. The old value is saved so that
    // TearDown can restore it.
    setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
    // Run as root, the shell opens pages as the desktop user only: name one.
    if (geteuid() == 0) setenv("PKEXEC_UID", "65534", 1);
  }
  void TearDown() override {
    unsetenv("PKEXEC_UID");
    // PATH is restored before the folder it names is deleted.
    setenv("PATH", saved_path_.c_str(), 1);
    std::filesystem::remove_all(bin_);
    SetupWindowTest::TearDown();
  }
  // The addresses the stand-in received, waiting (bounded) for count of them.
  std::vector<std::string> Opened(std::size_t count) {
    std::vector<std::string> lines;
    // Rereads the whole file every 10 ms, up to 500 times. Whatever it has is returned even if it
    // is short, so a missing open fails the comparison instead of hanging.
    for (int i = 0; i < 500 && lines.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lines.clear();
      std::ifstream in(record_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path bin_;
  std::filesystem::path record_;
  std::string saved_path_;
};

TEST_F(LinkTest, TheLicenceAndExperienceLinksOpenTheirPagesWithTheVersion) {
  dlg_->version_ = "1.2.2.6";
  // The panel is opened first because a click on a hidden link is ignored.
  Click(dlg_->custom_toggle());
  Click(dlg_->licence_link());
  // The ASSERT stops the test before the second click if the first link did not open.
  ASSERT_EQ(Opened(1), std::vector<std::string>{core::GetLicenseUrl() + "1.2.2.6"});
  // The record is appended, so both addresses must appear in click order, each ending with the
  // version.
  Click(dlg_->experience_link());
  EXPECT_EQ(Opened(2),
            (std::vector<std::string>{core::GetLicenseUrl() + "1.2.2.6", core::GetExperienceUrl() + "1.2.2.6"}));
}

}  // namespace
}  // namespace setup
