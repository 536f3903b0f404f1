// The setup window's controller without a display: the countdown, the install button in each
// state, the checks before an installation, the version text, closing and the result report,
// and the download phase against a fake downloader.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/hresult.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_controller_test_fixture.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/draw_context.h"
#include "platform/folder_browser.h"
#include "platform/gui_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace setup {
namespace {

using testing_controller::FakeDownloader;
using testing_controller::SetupControllerTest;
using testing_controller::SetupControllerWindowThreads;
using testing_controller::TestController;
using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// The rows pair an OS version with the bit OsMaskBit answers: 6.0 to 6.3 give 1 to 4, 6.4 gives
// -1, 5.1 gives 0, 10.0 build 19045 gives 5, and builds 22000 and 22631 both give 6.
TEST(SetupControllerPure, OsMaskBits) {
  struct Case {
    std::uint32_t major, minor, build;
    int bit;
  } cases[] = {
      {6, 0, 6002, 1},   {6, 1, 7601, 2},   {6, 2, 9200, 3},   {6, 3, 9600, 4}, {6, 4, 9800, -1},
      {10, 0, 19045, 5}, {10, 0, 22000, 6}, {10, 0, 22631, 6}, {5, 1, 2600, 0},
  };
  for (const auto& c : cases) {
    // The streamed version names the failing row, because the loop checks every case inside one
    // test.
    EXPECT_EQ(SetupDlg::OsMaskBit(c.major, c.minor, c.build), c.bit) << c.major << "." << c.minor << "." << c.build;
  }
}

// The version is wrapped in parentheses only when it is non-empty; an empty one leaves just the
// product name and the extension.
TEST(SetupControllerPure, DownloadFileNames) {
  EXPECT_EQ(SetupDlg::DownloadFileName("Quillar", "1.2.2.6"), "Quillar(1.2.2.6).exe");
  EXPECT_EQ(SetupDlg::DownloadFileName("Quillar", ""), "Quillar.exe");
}

// The window's icon and the default acquisition channel are resources of every program that
// links the setup (a release's resources keep them).
TEST(SetupControllerPure, TheWindowIconAndTheDefaultAppFromAreResources) {
  const std::unique_ptr<platform::Bitmap> icon = SetupDlg::LoadWindowIcon();
  // A null icon stops the test here, before its width and height are read.
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), icon->height());
  EXPECT_GE(icon->width(), 48);
  EXPECT_EQ(SetupDlg::DefaultAppFrom(), "official");
}

// A missing resource fails and logs the error line. "1.2" also fails, but without that line. A
// text with a parenthesised date yields both the version and the date, and without the parentheses
// the date stays empty.
TEST_F(SetupControllerTest, GetVersionInfoReadsTheVersionText) {
  struct Case {
    const char* resource;  // null: missing
    bool ok;
    const char* version;
    const char* date;
  } cases[] = {
      {nullptr, false, "", ""},
      {"1.2", false, "", ""},
      {"1.2.2.6 official (24/03/2026)", true, "1.2.2.6", "24/03/2026"},
      {"1.2.2.6 official", true, "1.2.2.6", ""},
  };
  for (const auto& c : cases) {
    // A fresh controller for each case keeps one case's build date from showing up in the next.
    TestController dlg;
    dlg.FillSetupInfo();
    dlg.SetControllerServices(services_);
    // The entry is erased first, so the null case really finds no text whatever the fixture or an
    // earlier case put there.
    resources_.erase({SetupDlg::kVersionText64, "txt"});
    if (c.resource != nullptr) resources_[{SetupDlg::kVersionText64, "txt"}] = c.resource;
    LogCapture log;
    std::string version, text;
    EXPECT_EQ(dlg.GetVersionInfo(version, text), c.ok) << (c.resource ? c.resource : "missing");
    // Only a missing resource logs the error; a present but unusable text such as "1.2" fails
    // without it.
    EXPECT_EQ(log.Contains("Get version error!!"), c.resource == nullptr);
    if (!c.ok) continue;
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(text, std::string(c.resource));  // "official" in English is "official"
    EXPECT_EQ(dlg.setup_info_.build_date(), c.date);
  }
}

// Every refused row shows exactly one message, the string named in that row, and the accepted row
// shows none.
TEST_F(SetupControllerTest, PreInstallCheckRefusals) {
  struct Case {
    const char* name;
    const char* os_bits;
    const char* os_version;
    std::wstring path;
    std::uint64_t free_mb;
    int text;  // -1: accepted
  } cases[] = {
      {"accepted", "64", "10.0.19045", install_dir_, 100000, -1},
      {"32-bit system", "32", "10.0.19045", install_dir_, 100000, i18n::kStrNeeds64BitSystem},
      {"Vista", "64", "6.0.6002", install_dir_, 100000, i18n::kStrSystemUnsupported},
      {"XP", "64", "5.1.2600", install_dir_, 100000, i18n::kStrSystemUnsupported},
      {"quote in the path", "64", "10.0.19045", install_dir_ + L"\" /S", 100000, i18n::kStrInvalidInstallPath},
      {"line break in the path", "64", "10.0.19045", install_dir_ + L"\nx", 100000, i18n::kStrInvalidInstallPath},
      {"no free space", "64", "10.0.19045", install_dir_, 0, i18n::kStrNotEnoughSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The OS bits and version are set per case through the sandbox's environment, which these
    // cases rely on the check reading.
    sandbox_.env().Set("QUILLAR_OS_BITS", c.os_bits);
    sandbox_.env().Set("QUILLAR_OS_VERSION", c.os_version);
    // free_mb_ is what the fake free-space service answers, so 0 MiB gives the not-enough-space
    // refusal.
    free_mb_ = c.free_mb;
    // Earlier messages are cleared so that the equality below sees only this case's box.
    boxes_.messages.clear();
    // A quote or a line break anywhere in the path is refused, as the rows appending " /S" and
    // "\nx" show.
    dlg_.SetInstallDirectory(c.path);
    EXPECT_EQ(dlg_.PreInstallCheck(), c.text == -1);
    if (c.text == -1) {
      EXPECT_TRUE(boxes_.Messages().empty());
    } else {
      EXPECT_EQ(boxes_.Messages(), std::vector<std::wstring>{Text(c.text)});
    }
  }
}

// Only /opt is created, so the single free-space query goes to that folder rather than to the
// install folder itself.
TEST_F(SetupControllerTest, FreeSpaceIsAskedOfTheNearestExistingFolder) {
  std::filesystem::create_directories(sandbox_.machine() + "/opt");
  ASSERT_TRUE(dlg_.PreInstallCheck());
  ASSERT_EQ(free_space_folders_.size(), 1u);
  EXPECT_EQ(core::NarrowOem(free_space_folders_[0]), sandbox_.machine() + "/opt");
  // The box still holds the stored path, so the change flag stays false, unlike the case where a
  // typed path sets it.
  EXPECT_FALSE(dlg_.change_install_path_.load());
}

// There are 31 ticks: the first shows 30 and the last shows 0, and only after the 31st does the
// countdown start the installation, with auto_install_ set.
TEST_F(SetupControllerWindowThreads, TheCountdownCountsThirtyToZeroThenInstalls) {
  downloader_script_.reset();  // the installation ends at once on the failed page
  std::vector<std::wstring> texts;
  for (int tick = 0; tick < 31; ++tick) {
    // The state is still 0 before every tick, so no earlier tick starts anything.
    EXPECT_EQ(dlg_.e_install_.load(), 0) << tick;
    dlg_.OnTimer(SetupDlg::kCountdownTimerId);
    texts.push_back(dlg_.status_line()->GetText());
  }
  // Tick n shows CountdownText(30 - n), so the texts run 30, 29 and so on down to 0.
  for (int tick = 0; tick < 31; ++tick) EXPECT_EQ(texts[tick], SetupDlg::CountdownText(30 - tick));
  EXPECT_NE(texts[0].find(L"30"), std::wstring::npos);
  EXPECT_TRUE(dlg_.auto_install_.load());
  JoinWhilePumping();
  // State 3 is the failed page, and its button offers Try Again.
  EXPECT_EQ(dlg_.e_install_.load(), 3);
  EXPECT_EQ(dlg_.install_button()->GetText(), Text(i18n::kStrTryAgain));
}

// A path typed in the box replaces the stored install directory during the check, and
// change_install_path_ records that it changed.
TEST_F(SetupControllerWindowThreads, APathChangedInTheBoxIsTakenOverAndRemembered) {
  const std::wstring chosen = install_dir_ + L"2";
  dlg_.install_path_box()->SetText(chosen);
  ASSERT_TRUE(dlg_.PreInstallCheck());
  EXPECT_EQ(dlg_.install_directory(), chosen);
  EXPECT_TRUE(dlg_.change_install_path_.load());
}

// The folder chooser belongs to the window: while it is open the window takes no input (its
// install button, close button and keys), and a folder it answers after the installation has
// started (with the folder checked then) is not used.
TEST_F(SetupControllerWindowThreads, TheFolderChooserHoldsTheWindowAndComesTooLateForAStartedInstall) {
  const std::wstring late = install_dir_ + L"-late";
  bool window_enabled_under_chooser = true;
  // The fake chooser records whether the window was enabled while it ran, then presses install as
  // a late countdown would, and only after that answers a folder.
  platform::SetFolderBrowserForTesting([&](const std::wstring&, const std::wstring&) {
    window_enabled_under_chooser = platform::IsWindowEnabled(window_);
    // Whatever still reached the window meanwhile (the countdown's end, for one) started the
    // installation with the folder of the box.
    dlg_.OnBtnInstall();
    return std::optional<std::wstring>(late);
  });
  // The browse command runs the chooser inside the window's command handler, so the chooser has
  // finished when the send returns.
  platform::SendMessage(window_, platform::WM_COMMAND, SetupDlg::kIdBrowse, 0);
  platform::SetFolderBrowserForTesting(nullptr);
  JoinWhilePumping();
  // The window must be disabled while the chooser runs and enabled again afterwards.
  EXPECT_FALSE(window_enabled_under_chooser) << "the chooser left the window its input";
  EXPECT_TRUE(platform::IsWindowEnabled(window_));
  // The late folder is discarded: the directory and the box keep the original folder, and the
  // installer was launched once with it.
  EXPECT_EQ(dlg_.install_directory(), install_dir_);
  EXPECT_EQ(dlg_.install_path_box()->GetText(), install_dir_);
  EXPECT_EQ(dlg_.launches.load(), 1);
}

// This is one tick short of the 31 that start the installation, so the state stays 0 and no
// automatic install is marked.
TEST_F(SetupControllerWindowThreads, ThirtyTicksDoNotInstall) {
  for (int tick = 0; tick < 30; ++tick) dlg_.OnTimer(SetupDlg::kCountdownTimerId);
  EXPECT_EQ(dlg_.e_install_.load(), 0);
  EXPECT_FALSE(dlg_.auto_install_.load());
}

// States 1 and 4 to 7 ignore the button apart from a log line and create no downloader, while
// state 3 starts a new attempt.
TEST_F(SetupControllerWindowThreads, TheInstallButtonInEachState) {
  // Working: a second press only logs.
  {
    dlg_.e_install_.store(1);
    LogCapture log;
    dlg_.OnBtnInstall();
    EXPECT_TRUE(log.Contains("OnBtnInstall(what ?\?\?)"));
    EXPECT_EQ(dlg_.e_install_.load(), 1);
    EXPECT_EQ(downloaders_.size(), 0u);
  }
  for (int state : {4, 5, 6, 7}) {
    dlg_.e_install_.store(state);
    LogCapture log;
    dlg_.OnBtnInstall();
    EXPECT_TRUE(log.Contains("OnBtnInstall(what ?\?\?)")) << state;
    EXPECT_EQ(dlg_.e_install_.load(), state);
  }
  // Failed page: "Try Again" starts a fresh download.
  dlg_.e_install_.store(3);
  // From the failed page the button starts a fresh download, which leaves one downloader, one
  // launch and state 1.
  dlg_.OnBtnInstall();
  JoinWhilePumping();
  EXPECT_EQ(dlg_.launches.load(), 1);
  EXPECT_EQ(dlg_.e_install_.load(), 1);
  EXPECT_EQ(downloaders_.size(), 1u);
}

// State 2 is the finished page: the button records the run-app arguments and closes at once, with
// no question and close way "other".
TEST_F(SetupControllerWindowThreads, TheFinishButtonStartsTheApplicationAndCloses) {
  dlg_.e_install_.store(2);
  dlg_.OnBtnInstall();
  EXPECT_EQ(dlg_.run_app_arguments, L" --installmode");
  EXPECT_TRUE(dlg_.run_app_.load());
  // The close ran: no question on the finished page, one result report.
  EXPECT_TRUE(boxes_.questions.empty());
  EXPECT_TRUE(dlg_.closing_.load());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].close_way, "other");
}

// While the state is 1, both closes ask the confirm question: the one by reason and the one sent
// as WM_CLOSE.
TEST_F(SetupControllerWindowThreads, ClosingWhileWorkingAsksFirst) {
  dlg_.e_install_.store(1);
  // The second button keeps the window and forgets the close way.
  boxes_.question_answer = ui::kResultButton2;
  // "botton" is the close-way string exactly as the controller stores it, and it is compared
  // verbatim below.
  dlg_.CloseWithReason("botton");
  platform::SendMessage(window_, platform::WM_CLOSE, 0, 0);
  EXPECT_EQ(boxes_.questions.size(), 2u);
  EXPECT_EQ(boxes_.questions.back(), Text(i18n::kStrConfirmCancel));
  EXPECT_FALSE(dlg_.closing_.load());
  // Declining also clears the close way that CloseWithReason recorded, so neither a report nor a
  // reason survives.
  EXPECT_EQ(dlg_.close_way(), "");
  EXPECT_TRUE(reports_.empty());
  // The first button ends the run with one report.
  boxes_.question_answer = ui::kResultButton1;
  dlg_.CloseWithReason("botton");
  EXPECT_TRUE(dlg_.closing_.load());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].close_way, "botton");
  dlg_.e_install_.store(0);
}

// The fake report calls CloseWithReason again while it is being sent, and that re-entered close
// must not produce a second report.
TEST_F(SetupControllerWindowThreads, ACloseDuringTheReportSendsNoSecondReport) {
  dlg_.e_install_.store(2);
  // This copies the fixture's services and replaces only report_result, so the other entries stay
  // the fixture's fakes.
  ControllerServices services = services_;
  services.report_result = [this](const telemetry::FinishInfo& finish) {
    {
      // The box mutex guards reports_, which the report thread fills while the test thread reads
      // it.
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      reports_.push_back(finish);
    }
    dlg_.CloseWithReason("silent");  // a worker closes while the report is on its way
    return true;
  };
  dlg_.SetControllerServices(services);
  platform::SendMessage(window_, platform::WM_CLOSE, 0, 0);
  JoinWhilePumping();
  EXPECT_EQ(reports_.size(), 1u);
}

// On the failed page the close command needs no confirmation and reports close way "botton".
TEST_F(SetupControllerWindowThreads, CloseCommandsCloseByButton) {
  dlg_.e_install_.store(3);  // the failed page closes without a question
  platform::SendMessage(window_, platform::WM_COMMAND, SetupDlg::kIdCloseFailed, 0);
  EXPECT_TRUE(boxes_.questions.empty());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].close_way, "botton");
}

// Once the custom options are shown, each box's command sets its flag to that box's current check
// state.
TEST_F(SetupControllerWindowThreads, OptionBoxesSetTheirFacts) {
  dlg_.ShowCustomOptions(true);
  platform::SendMessage(window_, platform::WM_COMMAND, SetupDlg::kIdDesktopBox, 0);
  platform::SendMessage(window_, platform::WM_COMMAND, SetupDlg::kIdExperienceBox, 0);
  EXPECT_EQ(dlg_.create_desktop_.load(), dlg_.desktop_box()->GetCheck() != 0);
  EXPECT_EQ(dlg_.add_plan_.load(), dlg_.experience_box()->GetCheck() != 0);
}

// "Try Again" after a download that got every byte and then failed its check, with mirrors so
// slow that nothing has arrived yet: the view starts at 0 %, not at the last attempt's end.
TEST_F(SetupControllerWindowThreads, TryAgainShowsTheNewAttemptFromZero) {
  // In the first attempt progress reaches 1000 of 1000, then status 16 fails and no file is
  // written, so the failed page keeps download_pos_ at 1000.
  downloader_script_->progress = {{400, 1000}, {1000, 1000}};
  downloader_script_->status = 16;
  downloader_script_->end_code = 4;
  downloader_script_->write_file = false;
  dlg_.OnBtnInstall();
  JoinWhilePumping();
  ASSERT_EQ(dlg_.e_install_.load(), 3);
  ASSERT_EQ(dlg_.download_pos_.load(), 1000);

  // The second attempt reports no progress for 1.5 s, so anything shown before then can only come
  // from the reset.
  downloader_script_->progress = {};
  downloader_script_->lasts = std::chrono::milliseconds(1500);
  dlg_.OnBtnInstall();  // "Try Again"
  // OnBtnInstall resets the figures before it returns, while the slow attempt has not sent
  // anything yet.
  EXPECT_EQ(dlg_.download_pos_.load(), 0);
  EXPECT_EQ(dlg_.download_total_.load(), 0);
  EXPECT_EQ(dlg_.download_percent_.load(), 0);
  dlg_.OnPaint();
  const std::unique_ptr<platform::Bitmap> frame = platform::CopyWindowBuffer(window_);
  ASSERT_NE(frame, nullptr);
  // The clock wipe at 0 %: the product's first look whole, none of its finished look.
  const std::unique_ptr<platform::Bitmap> first_look = platform::LoadBitmapResource(ui::kBmpProduct);
  ASSERT_NE(first_look, nullptr);
  // This is where the product picture sits in the window; every third pixel in each direction is
  // compared with the resource's first look.
  constexpr int kPictureLeft = 156, kPictureTop = 24;
  int mismatches = 0;
  for (int y = 0; y < first_look->height(); y += 3) {
    for (int x = 0; x < first_look->width(); x += 3) {
      if (frame->Pixel(kPictureLeft + x, kPictureTop + y) != first_look->Pixel(x, y)) ++mismatches;
    }
  }
  // Any mismatch means the wipe was drawn with a percentage left over from the last attempt.
  EXPECT_EQ(mismatches, 0) << "the view shows the last attempt's progress";
  EXPECT_EQ(dlg_.percent_text(), L"");
}

// The install log names the key the saved options came from, in one line.
TEST_F(SetupControllerTest, TheSavedOptionsAreLoggedOnceWithTheirKey) {
  {
    // The flag is written under the x64 uninstall key before the window exists, so creating the
    // window reads the saved options.
    util::CMyRegKey key;
    ASSERT_EQ(key.Open(util::HKEY_LOCAL_MACHINE, std::string(util::kUninstallRoot) + "Quillar (x64)", true),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(key.WriteDword("cfg_flag", 1), platform::ERROR_SUCCESS);
  }
  QuillarSetupDlg dlg;
  ControllerServices services = services_;
  // A no-op cookie query keeps window creation from reaching the statistics object's own query.
  services.token_from_cookies = [](const std::string&) {};
  dlg.SetControllerServices(services);
  dlg.SetInstallStats(std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{}));
  LogCapture log;
  const HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) {
    if (line.starts_with("Read Setup Cfg Flag")) lines.push_back(line);
  }
  // Exactly one such line is expected, naming both the root and the value name.
  EXPECT_EQ(lines, std::vector<std::string>{"Read Setup Cfg Flag : 1, root(Quillar (x64)), key(cfg_flag).\n"});
  // Ends the controller's work, bounded by 10 seconds, before the window is destroyed.
  dlg.EndWorkBeforeExit(std::chrono::seconds(10));
  platform::DestroyWindow(window);
}

// The download phase on the install thread, without a window.
class SetupDownloadThreads : public SetupControllerTest {};

TEST_F(SetupDownloadThreads, AGoodDownloadLaunchesTheInstaller) {
  LogCapture log;
  InstallAndWait();
  ASSERT_EQ(downloaders_.size(), 1u);
  const std::string destination = Downloads() + "/Quillar(1.2.2.6).exe";
  EXPECT_EQ(downloaders_[0]->destination(), destination);
  EXPECT_EQ(downloaders_[0]->descriptor(), "<download version=\"1\"/>");
  EXPECT_EQ(dlg_.launches.load(), 1);
  EXPECT_EQ(core::NarrowOem(dlg_.launched_path), destination);
  EXPECT_EQ(dlg_.e_install_.load(), 1);
  EXPECT_EQ(dlg_.phase_.load(), 1);
  EXPECT_TRUE(dlg_.download_ok_.load());
  EXPECT_EQ(dlg_.download_percent_.load(), 50);
  // The downloader's .cfg leftover beside the file is deleted once the download ends.
  EXPECT_FALSE(std::filesystem::exists(destination + ".cfg"));
  EXPECT_TRUE(log.Contains("Download Finish Result : succeed(5)."));
  EXPECT_TRUE(log.Contains("Begin install..."));
}

// A finish that says the file was already present sets fast_finish_, and the measured duration is
// replaced by 1 second.
TEST_F(SetupDownloadThreads, AFileAlreadyPresentTakesOneSecond) {
  downloader_script_->already_present = true;
  InstallAndWait();
  EXPECT_TRUE(dlg_.fast_finish_.load());
  EXPECT_EQ(GetRunFacts().download_duration_seconds.load(), 1);
  EXPECT_EQ(dlg_.launches.load(), 1);
}

// There are three ways to fail: status 16, status 5 without the file on disk, and status 3, which
// is the only one that also shows the out-of-date box captioned ERROR.
TEST_F(SetupDownloadThreads, FailuresEndOnTheFailedPage) {
  struct Case {
    const char* name;
    std::int32_t status;
    bool write_file;
    bool out_of_date_box;
  } cases[] = {
      {"dispatch failed", 16, false, false},
      {"success without the file", 5, false, false},
      {"descriptor too new", 3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.plain.clear();
    // Each case starts from state 0 with the file removed, so the status-5 case really finds no
    // file.
    dlg_.e_install_.store(0);
    downloader_script_->status = c.status;
    downloader_script_->write_file = c.write_file;
    std::filesystem::remove(Downloads() + "/Quillar(1.2.2.6).exe");
    LogCapture log;
    InstallAndWait();
    EXPECT_EQ(dlg_.e_install_.load(), 3);
    EXPECT_EQ(dlg_.launches.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(Downloads() + "/Quillar(1.2.2.6).exe.cfg"));
    if (c.out_of_date_box) {
      ASSERT_EQ(boxes_.plain.size(), 1u);
      EXPECT_EQ(boxes_.plain[0].first, Text(i18n::kStrSetupOutOfDate));
      EXPECT_EQ(boxes_.plain[0].second, L"ERROR");
      EXPECT_TRUE(log.Contains("Download Failed. App need update."));
    } else {
      EXPECT_TRUE(boxes_.plain.empty());
      EXPECT_TRUE(log.Contains("Download Failed. Show retry."));
    }
  }
}

// Without a downloader the run ends on the failed page with no launch, and the statistics get a
// failed download instead of a success.
TEST_F(SetupDownloadThreads, NoDownloaderEndsOnTheFailedPageAndReportsAFailedDownload) {
  downloader_script_.reset();
  auto stats = std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{});
  dlg_.SetInstallStats(stats);
  LogCapture log;
  InstallAndWait();
  EXPECT_TRUE(log.Contains("SetupDlg::DoInstall pDownload = NULL."));
  EXPECT_EQ(dlg_.e_install_.load(), 3);
  EXPECT_EQ(dlg_.launches.load(), 0);
  EXPECT_FALSE(dlg_.download_ok_.load());
  EXPECT_NE(stats->GetInstallStatus(), "success");
  // "ownLoad_fail" is matched as a substring of the install status.
  EXPECT_NE(stats->GetInstallStatus().find("ownLoad_fail"), std::string::npos) << stats->GetInstallStatus();
}

// With no resources the descriptor cannot be loaded, so the run ends on the failed page before any
// download starts.
TEST_F(SetupDownloadThreads, AMissingDescriptorEndsOnTheFailedPage) {
  resources_.clear();
  InstallAndWait();
  EXPECT_EQ(dlg_.e_install_.load(), 3);
  EXPECT_EQ(dlg_.launches.load(), 0);
}

// The used URL's domain matches one domain stat and four substitutions, of kinds 2, 0, 2 and 1.
TEST_F(SetupDownloadThreads, TheStatisticsCarryTheCdnSwitchWords) {
  download::UrlCfg used;
  std::snprintf(used.url, sizeof used.url, "https://127.0.0.2/q.exe");
  used.domain = "127.0.0.2";
  used.valid = 1;
  downloader_script_->used = {used};
  download::DomainStat domain;
  domain.domain = "127.0.0.2";
  domain.size_kb = 777;
  domain.has_error = true;
  domain.curl_error = 28;
  downloader_script_->domains = {domain};
  auto substitution = [](int kind) {
    download::CdnSubstitution s;
    s.domain = "127.0.0.2";
    s.kind = kind;
    return s;
  };
  // Kinds 2, 0, 2, 1 add "fail," then "repair,", skip the repeated "fail", then add "timeOut,".
  // That gives "fail,repair,timeOut,", and since no kind 3 occurs the success flag stays false.
  downloader_script_->substitutions = {substitution(2), substitution(0), substitution(2), substitution(1)};
  auto stats = std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{});
  dlg_.SetInstallStats(stats);
  InstallAndWait();
  const std::string json = stats->BuildInstallObject(telemetry::FinishInfo{}).ToString();
  EXPECT_NE(json.find(R"("switch_amazon_reason":"fail,repair,timeOut,")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("repair_use_amazom":"true")"), std::string::npos);
  EXPECT_NE(json.find(R"("fail_use_amazom":"true")"), std::string::npos);
  EXPECT_NE(json.find(R"("timeout_use_amazom":"true")"), std::string::npos);
  EXPECT_NE(json.find(R"("success_use_amazom":"false")"), std::string::npos);
  // cdn_used_ comes from the downloader's IsCdnUsed, which is read while the download is polled
  // and again after it ends.
  EXPECT_TRUE(dlg_.cdn_used_.load());
}

TEST_F(SetupDownloadThreads, TheDownloadViewsFiguresReachTheStatistics) {
  auto stats = std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{});
  dlg_.SetInstallStats(stats);
  dlg_.cdn_used_.store(true);
  // The call runs on a thread of its own, as the paint thread would make it; 1 << 40 exceeds the
  // 32-bit record and becomes 2147483647.
  std::thread([this] { dlg_.OnDownloadViewFigures(43, 1025, std::int64_t{1} << 40); }).join();
  const std::string json = stats->BuildInstallObject(telemetry::FinishInfo{}).ToString();
  EXPECT_NE(json.find(R"("progress_rate":43,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("speed":1025,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("amazon_download":"true")"), std::string::npos) << json;
  // A speed beyond the record's range is kept at its largest value, never wrapped negative.
  EXPECT_NE(json.find(R"("average_speed":2147483647)"), std::string::npos) << json;
}

// The result report on its own thread.
class SetupReportThreads : public SetupControllerTest {};

// Failures before a success: 0 gives 1 attempt, 3 gives 4 and 9 gives 10, while with 100 the
// sending stops after 10. The done flag is set in every case.
TEST_F(SetupReportThreads, ReportFinishRetriesAtMostTenTimes) {
  struct Case {
    int failures;
    std::size_t attempts;
  } cases[] = {{0, 1}, {3, 4}, {9, 10}, {100, 10}};
  for (const auto& c : cases) {
    reports_.clear();
    report_failures_ = c.failures;
    // The flag is reset for each case, so every run of ReportFinish starts as though no report had
    // been sent.
    dlg_.finish_report_done_.store(false);
    std::thread([this] { dlg_.ReportFinish(); }).join();
    EXPECT_EQ(reports_.size(), c.attempts) << c.failures;
    EXPECT_TRUE(dlg_.finish_report_done_.load());
  }
}

// The cookie check never finishes, so ReportFinish sleeps 60 times 500 ms, 30 seconds in all, and
// then reports once anyway.
TEST_F(SetupReportThreads, ReportFinishWaitsBoundedForTheCookieCheck) {
  std::vector<std::chrono::milliseconds> waits;
  ControllerServices services = services_;
  services.sleep = [&waits](std::chrono::milliseconds d) { waits.push_back(d); };
  dlg_.SetControllerServices(services);
  dlg_.cookie_check_done_.store(false);  // never ends
  dlg_.ReportFinish();
  // The fake sleep only records each wait, so the test does not actually spend those 30 seconds.
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(60, std::chrono::milliseconds(500)));
  ASSERT_EQ(reports_.size(), 1u);
}

// Without a window CloseWithReason only stores the reason, and the report then carries it.
TEST_F(SetupReportThreads, TheReportCarriesTheRunsFacts) {
  dlg_.auto_install_.store(true);
  dlg_.run_app_.store(true);
  GetRunFacts().auto_run_app.store(true);
  dlg_.CloseWithReason("auto_run_app");  // no window: only the reason is kept
  dlg_.ReportFinish();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].auto_install);
  EXPECT_FALSE(reports_[0].run_app);  // cleared when the application started by itself
  EXPECT_EQ(reports_[0].close_way, "auto_run_app");
}

// The install folder holds a.exe but no token checker, so the check logs the 2 s wait, lists the
// folder's files and asks the cookie query for the folder with a trailing slash.
TEST_F(SetupReportThreads, ACheckerlessInstallFolderIsListed) {
  std::filesystem::create_directories(core::NarrowOem(install_dir_));
  WriteFileText(core::NarrowOem(install_dir_) + "/a.exe", "x");
  std::string asked;
  ControllerServices services = services_;
  services.token_from_cookies = [&asked](const std::string& folder) { asked = folder; };
  dlg_.SetControllerServices(services);
  LogCapture log;
  std::thread([this] { dlg_.CheckTokenChecker(); }).join();
  EXPECT_TRUE(log.Contains("TokenChecker not found,wait 2 s"));
  // Each listed file name is followed by a '|'.
  EXPECT_TRUE(log.Contains("a.exe|"));
  EXPECT_EQ(asked, core::NarrowOem(install_dir_) + "/");
  EXPECT_TRUE(dlg_.cookie_check_done_.load());
}

}  // namespace
}  // namespace setup
